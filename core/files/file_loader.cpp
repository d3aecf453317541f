/*
 * Serves file requests through a small state machine that Pump advances: open the file, issue a
 * device read, wait for it, hand the bytes to the receiver, finish. Only the head of the active
 * list is worked on, and the pending-byte counters and file offset in the loader belong to it. An
 * urgent request may take the head's place between two reads, when no read is outstanding; the
 * counters are then saved and restored later. Records come from a fixed free list and return to it
 * once the caller and the reader have both released them.
 */
#include "core/files/file_loader.h"

#include <cstring>

#include "platform/pc/fatal_error.h"

namespace {

// A receiver that leaves at most this much unconsumed never shortens a read.
static_assert(FileLoader::kHalfSize - FileLoader::kMaxRead == 1024);
// Rounding a length capped at kMaxRead up to whole sectors can then never exceed kMaxRead.
static_assert(FileLoader::kMaxRead % kFileSectorSize == 0);

// The second line names the file and the cause, for the user who has to
// mend it.
[[noreturn]] void DiscError(const char* name, const char* reason) {
    PC_FatalError("Disc error\n%s: %s\n", name, reason);
}

// Runs before the strcpy calls into the fixed m_name arrays: 127 characters fit, 128 would leave
// no room for the terminating zero.
void CheckName(const char* name) {
    const size_t length = strlen(name);
    if (length >= kFileNameSize)
        PC_FatalError("File name too long (%u characters, at most %u): %s\n", unsigned(length),
                      unsigned(kFileNameSize - 1), name);
}

// The mask works because the sector size is a power of two: 2048 stays 2048 and 2049 becomes 4096.
uint32_t RoundUpToSector(uint32_t n) {
    return (n + kFileSectorSize - 1) & ~(kFileSectorSize - 1);
}

uint32_t Smaller(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

}  // namespace

// --- Requests ----------------------------------------------------------------

void FileLoaderRequest::AddRef() {
    ++m_refCount;
}

void FileLoaderRequest::Release() {
    // The record goes back to the pool when the last side lets go. The m_inUse test keeps a
    // further release from linking a free record into the list twice.
    if (--m_refCount > 0 || !m_inUse) return;
    m_loader->FreeRequest(this);
}

// A zero size takes the length of the whole file, without subtracting the start offset, so a
// request that starts inside a file needs an explicit size.
void FileLoaderRequest::SetSize(uint32_t size) {
    if (size != 0) {
        m_size = size;
    } else if (m_handle != 0) {
        if (!m_loader->m_device->SizeOfHandle(m_handle, &m_size)) DiscError(m_name, m_loader->FailureReason());
    } else {
        m_size = m_loader->Size(m_name);
    }
}

int32_t FileLoaderRequest::GetState() {
    return m_state;
}

void FileLoaderRequest::Start(int32_t priority) {
    // A request joins the active list once; linking it twice would loop it.
    if (m_state != FILEREQ_FREE || !m_inUse) return;
    m_state = FILEREQ_QUEUED;
    m_priority = priority;
    // Enqueue picks the place in the list from m_priority, so that is set first.
    m_loader->Enqueue(this);
}

// A started request is only flagged, because a read into the ring may be under way. StepOpen and
// StepIssue act on the flag, so the receiver can still be offered bytes until then. A flag set
// during the last delivery still ends the request as cancelled. In other states the change is
// immediate and the receiver is not called.
void FileLoaderRequest::Cancel() {
    if (m_state == FILEREQ_QUEUED || m_state == FILEREQ_READING)
        m_cancel = true;
    else
        m_state = FILEREQ_CANCELLED;
}

// --- Handles -------------------------------------------------------------------

FileLoaderHandle::FileLoaderHandle(FileLoader* loader, FileDeviceHandle handle, const char* name)
    : m_loader(loader), m_handle(handle) {
    strcpy(m_name, name);
}

// Requests opened on this handle read through m_handle, so they have to be finished before it is
// destroyed.
FileLoaderHandle::~FileLoaderHandle() {
    m_loader->m_device->Close(m_handle);
}

FileRequest* FileLoaderHandle::OpenRequest(FileReceiver* receiver, const char*, uint32_t offset) {
    return m_loader->NewRequest(receiver, m_name, offset, m_handle);
}

uint32_t FileLoaderHandle::Size() {
    uint32_t size = 0;
    if (!m_loader->m_device->SizeOfHandle(m_handle, &size)) DiscError(m_name, m_loader->FailureReason());
    return size;
}

// --- The loader ------------------------------------------------------------------

FileLoader::FileLoader(FileDevice* device) : m_device(device) {
    // Linking from the last record down makes m_requests[0] the first one handed out.
    for (int i = kFileRequestCount - 1; i >= 0; --i) {
        m_requests[i].m_loader = this;
        m_requests[i].m_next = m_free;
        m_free = &m_requests[i];
    }
}

// FileLoaderHandle closes itself through m_device, so handles have to be destroyed before the
// loader.
FileLoader::~FileLoader() {
    delete m_device;
}

FileLoaderRequest* FileLoader::NewRequest(FileReceiver* receiver, const char* name, uint32_t offset,
                                          FileDeviceHandle handle) {
    CheckName(name);
    FileLoaderRequest* request = m_free;
    if (!request)
        PC_FatalError("Too many file requests: all %d are in use, opening %s\n", kFileRequestCount, name);
    m_free = request->m_next;
    request->m_next = nullptr;
    request->m_inUse = true;
    request->m_priority = kFilePriorityNormal;
    request->m_receiver = receiver;
    request->m_handle = handle;
    request->m_startOffset = offset;
    request->m_state = FILEREQ_FREE;
    request->m_refCount = 2;  // the caller's and the reader's
    request->m_bytesRead = 0;
    request->m_position = 0;
    request->m_step = FILESTEP_OPEN;
    request->m_skip = 0;
    request->m_ownsHandle = false;
    request->m_cancel = false;
    strcpy(request->m_name, name);
    // Comes after the handle and name are stored, since a zero size is looked up through one or
    // the other.
    request->SetSize(0);
    return request;
}

// From here GetState answers FILEREQ_FREE, so a caller reads the final state before its own
// Release.
void FileLoader::FreeRequest(FileLoaderRequest* request) {
    request->m_state = FILEREQ_FREE;
    request->m_inUse = false;
    request->m_next = m_free;
    m_free = request;
}

// An urgent request goes directly behind the head, never in front, because the head may have a
// read outstanding; StepIssue decides when it takes over. With A and B normal, starting urgent U
// and then V gives A, V, U, B.
void FileLoader::Enqueue(FileLoaderRequest* request) {
    if (!m_active) {
        m_active = request;
    } else if (request->m_priority == kFilePriorityUrgent) {
        request->m_next = m_active->m_next;
        m_active->m_next = request;
    } else {
        FileLoaderRequest* tail = m_active;
        while (tail->m_next) tail = tail->m_next;
        tail->m_next = request;
    }
}

FileRequest* FileLoader::OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) {
    return NewRequest(receiver, name, offset, 0);
}

FileHandle* FileLoader::OpenHandle(const char* name) {
    CheckName(name);
    const FileDeviceHandle handle = m_device->Open(name);
    if (handle == 0) PC_FatalError("Failed to open %s\n%s: %s\n", name, name, FailureReason());
    return new FileLoaderHandle(this, handle, name);
}

const char* FileLoader::FailureReason() const {
    const char* text = m_device->ErrorText();
    return text[0] ? text : "no reason given";
}

bool FileLoader::Exists(const char* name) {
    return m_device->Exists(name);
}

uint32_t FileLoader::Size(const char* name) {
    return m_device->SizeByName(name);
}

bool FileLoader::Busy() {
    return m_active != nullptr;
}

void FileLoader::WaitAll() {
    while (Busy()) Pump();
}

// Start accepts a request only once, so its priority, and with it the half that holds its pending
// bytes, stays the same while it is active.
uint8_t* FileLoader::HalfOf(const FileLoaderRequest* request) {
    return m_ring + (request->m_priority == kFilePriorityUrgent ? kHalfSize : 0);
}

void FileLoader::Pump() {
    for (;;) {
        // Fetched anew on each turn, since Suspend and StepFinish both change the head; one pump
        // can finish a request and begin the next.
        FileLoaderRequest* head = m_active;
        if (!head) return;
        bool goOn = false;
        switch (head->m_step) {
            case FILESTEP_OPEN: goOn = StepOpen(head); break;
            case FILESTEP_ISSUE: goOn = StepIssue(head); break;
            case FILESTEP_WAIT: goOn = StepWait(head); break;
            case FILESTEP_DELIVER: goOn = StepDeliver(head); break;
            case FILESTEP_RESUME: goOn = StepResume(head); break;
            default: goOn = StepFinish(head); break;
        }
        if (!goOn) return;
    }
}

bool FileLoader::StepOpen(FileLoaderRequest* request) {
    // A request cancelled while queued gets Cancelled without a Begin before it.
    if (request->m_cancel) {
        request->m_step = FILESTEP_FINISH;
        return true;
    }
    request->m_state = FILEREQ_READING;
    request->m_receiver->Begin(request, request->m_size);
    if (request->m_handle == 0) {
        request->m_handle = m_device->Open(request->m_name);
        if (request->m_handle == 0)
            PC_FatalError("Failed to open %s\n%s: %s\n", request->m_name, request->m_name, FailureReason());
        request->m_ownsHandle = true;
    }
    request->m_bytesRead = 0;
    request->m_position = 0;
    // If this request pre-empted another, that one's values are already in the m_saved fields.
    m_pendingCount = 0;
    m_pendingStart = 0;
    m_fileOffset = request->m_startOffset;
    request->m_step = FILESTEP_ISSUE;
    return true;
}

bool FileLoader::StepIssue(FileLoaderRequest* request) {
    if (request->m_cancel) {
        request->m_step = FILESTEP_FINISH;
        return true;
    }
    // Only an urgent request pre-empts: it reads into the other half, and
    // there is room for one suspended state.
    const FileLoaderRequest* next = request->m_next;
    // Looking at the second place is enough, since Enqueue puts urgent requests there. The head
    // must be less urgent, because two urgent requests would share one half of the ring.
    if (next && next->m_priority < request->m_priority && next->m_priority == kFilePriorityUrgent &&
        !m_suspended) {
        Suspend();
        return true;
    }
    // A receiver that skipped past the end has nothing more to read.
    if (uint64_t(request->m_position) + request->m_skip >= request->m_size) {
        request->m_step = FILESTEP_FINISH;
        return true;
    }
    // A skip left over here means no bytes are pending, so the file offset can move freely. The
    // seek lands on a sector start and leaves the rest as a short skip: from offset 524288 a skip
    // of 300000 targets 824288, so the offset moves by 299008 to 823296 and 992 bytes remain to
    // skip.
    if (request->m_skip > kSeekThreshold) {
        const uint64_t target = uint64_t(m_fileOffset) + request->m_skip;
        if (target > 0xFFFFFFFFu) DiscError(request->m_name, "a skip past 4 GB into the file");
        request->m_skip = uint32_t(target % kFileSectorSize);
        const uint32_t moved = uint32_t(target) - request->m_skip - m_fileOffset;
        m_fileOffset += moved;
        request->m_bytesRead += moved;
        request->m_position += moved;
    }
    // Whole sectors, at most 512 KB, and never past the end of the half: bytes
    // a receiver left unconsumed take room from the read.
    uint32_t length = RoundUpToSector(Smaller(request->m_size - request->m_bytesRead, kMaxRead));
    // 1024 pending bytes at the start of the half still leave 524288, a full read; 3000 leave
    // 522312, rounded down to 522240.
    const uint32_t room = (kHalfSize - (m_pendingStart + m_pendingCount)) & ~(kFileSectorSize - 1);
    length = Smaller(length, room);
    if (length == 0) {
        // The half is full of unconsumed bytes: offer them again next time.
        request->m_step = FILESTEP_DELIVER;
        return false;
    }
    uint8_t* destination = HalfOf(request) + m_pendingStart + m_pendingCount;
    if (!m_device->Read(request->m_handle, m_fileOffset, length, destination))
        DiscError(request->m_name, FailureReason());
    m_lastReadLength = length;
    request->m_step = FILESTEP_WAIT;
    return false;
}

bool FileLoader::StepWait(FileLoaderRequest* request) {
    uint32_t transferred = 0;
    switch (m_device->GetResult(request->m_handle, &transferred)) {
        case FILEREAD_PENDING:
            // The device is still writing directly behind the pending bytes, so they are offered
            // where they lie and not moved.
            Deliver(request, false);
            return false;
        case FILEREAD_FAILED:
            // DiscError does not return, so control cannot fall into the next case.
            DiscError(request->m_name, FailureReason());
        case FILEREAD_COMPLETE:
            break;
    }
    // Nothing at all means the read started at or past the end of the file.
    if (transferred == 0) DiscError(request->m_name, "the file ends before the bytes asked for");
    if (transferred > m_lastReadLength) DiscError(request->m_name, "more bytes came than were asked for");
    // Counts what came, not what was asked for: a short read is no error, and a later issue goes
    // on from the new offset.
    m_pendingCount += transferred;
    m_fileOffset += transferred;
    request->m_bytesRead += transferred;
    // Reads cover whole sectors, so the last one can overshoot: a size of 3000 asks for 4096
    // bytes, and if all come the final 1096 are dropped from the pending count.
    if (request->m_bytesRead > request->m_size) {
        // Bytes past the requested size are never delivered.
        m_pendingCount -= Smaller(request->m_bytesRead - request->m_size, m_pendingCount);
    }
    request->m_step = FILESTEP_DELIVER;
    return true;
}

bool FileLoader::StepDeliver(FileLoaderRequest* request) {
    const uint32_t before = request->m_position;
    Deliver(request, true);
    // Reads on even if the receiver took nothing, so that it is next offered a longer run.
    if (request->m_bytesRead < request->m_size) {
        request->m_step = FILESTEP_ISSUE;
        return true;
    }
    if (request->m_position >= request->m_size) {
        request->m_step = FILESTEP_FINISH;
        return true;
    }
    // The receiver holds back the last bytes: offer them again, at the next
    // pump when it took nothing this time.
    return request->m_position != before;
}

// The saved positions still hold, because the urgent requests wrote only to the other half. The
// restored step is FILESTEP_ISSUE, the one from which Suspend is called.
bool FileLoader::StepResume(FileLoaderRequest* request) {
    m_pendingCount = m_savedPendingCount;
    m_pendingStart = m_savedPendingStart;
    m_fileOffset = m_savedFileOffset;
    request->m_step = m_savedStep;
    m_suspended = false;
    return true;
}

bool FileLoader::StepFinish(FileLoaderRequest* request) {
    if (request->m_ownsHandle) {
        m_device->Close(request->m_handle);
        request->m_handle = 0;
        request->m_ownsHandle = false;
    }
    // The receiver may delete itself in either call.
    if (request->m_cancel) {
        request->m_receiver->Cancelled(request);
        request->m_state = FILEREQ_CANCELLED;
    } else {
        request->m_receiver->Done(request);
        request->m_state = FILEREQ_DELIVERED;
    }
    // Read after the callback, so that a request started inside Done or Cancelled, which Enqueue
    // links behind this one, is not lost.
    m_active = request->m_next;
    request->m_next = nullptr;
    request->m_step = FILESTEP_FINISHED;
    // Comes last, because it may put the record back on the free list.
    request->Release();
    return true;
}

// Needs a second request in the list, which StepIssue has checked. With A and B normal and U and V
// urgent, A, U, V, B becomes U, V, A, B.
void FileLoader::Suspend() {
    FileLoaderRequest* old = m_active;
    m_savedPendingCount = m_pendingCount;
    m_savedPendingStart = m_pendingStart;
    m_savedFileOffset = m_fileOffset;
    m_savedStep = old->m_step;
    m_suspended = true;
    old->m_step = FILESTEP_RESUME;
    m_active = old->m_next;
    // Back in behind the new head and the urgent requests that follow it.
    FileLoaderRequest* at = m_active;
    while (at->m_next && at->m_next->m_priority == kFilePriorityUrgent) at = at->m_next;
    old->m_next = at->m_next;
    at->m_next = old;
}

void FileLoader::Deliver(FileLoaderRequest* request, bool compact) {
    if (m_pendingCount == 0) return;
    if (request->m_skip >= m_pendingCount) {
        request->m_skip -= m_pendingCount;
        request->m_position += m_pendingCount;
        // Without compacting, the start moves up to where the outstanding read is landing, so its
        // bytes are found there on completion.
        m_pendingStart = compact ? 0 : m_pendingStart + m_pendingCount;
        m_pendingCount = 0;
        return;
    }
    uint8_t* half = HalfOf(request);
    const uint32_t offered = m_pendingCount - request->m_skip;
    const uint32_t taken = request->m_receiver->Receive(half + m_pendingStart + request->m_skip, offered,
                                                        request->m_position + request->m_skip);
    uint32_t used;
    // With 1000 bytes pending and a skip of 200, 800 are offered. An answer of 900 uses all 1000
    // and leaves a skip of 100; an answer of 500 uses 700 and leaves 300 pending.
    if (taken > offered) {
        used = m_pendingCount;
        request->m_skip = taken - offered;
    } else {
        used = taken + request->m_skip;
        request->m_skip = 0;
    }
    const uint32_t remaining = m_pendingCount - used;
    request->m_position += used;
    if (remaining == 0) {
        m_pendingStart = compact ? 0 : m_pendingStart + used;
        m_pendingCount = 0;
        return;
    }
    if (compact) {
        // The remaining bytes end on a 4-byte boundary, so the next read
        // behind them lands aligned.
        const uint32_t start = (0u - remaining) & 3u;
        // Ten remaining bytes go to offsets 2 to 11, and the next read lands at 12. The old and
        // new places can overlap, hence memmove.
        memmove(half + start, half + m_pendingStart + used, remaining);
        m_pendingStart = start;
    } else {
        m_pendingStart += used;
    }
    m_pendingCount = remaining;
}

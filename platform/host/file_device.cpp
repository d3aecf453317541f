#include "platform/host/file_device.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr size_t kPathSize = 4096;

enum SlotState { SLOT_IDLE, SLOT_QUEUED, SLOT_READING, SLOT_DONE, SLOT_FAILED };

// The one read the worker serves. The game thread fills it while it is idle
// or finished; the worker owns it from queued until its final state is
// published, and never allocates.
struct ReadSlot {
    FileDeviceHandle handle;
    int fd;
    uint32_t offset;
    uint32_t length;
    uint8_t* destination;
    uint32_t transferred;
    int error;  // errno of a failed read
    std::atomic<int> state;
};

int DescriptorOf(FileDeviceHandle handle) {
    return int(handle) - 1;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool SameIgnoringCase(const char* a, size_t length, const char* b) {
    for (size_t i = 0; i < length; ++i)
        if (b[i] == 0 || FoldCase(a[i]) != FoldCase(b[i])) return false;
    return b[length] == 0;
}

bool Append(char* out, size_t* length, const char* text, size_t count) {
    if (*length + count >= kPathSize) return false;
    memcpy(out + *length, text, count);
    *length += count;
    out[*length] = 0;
    return true;
}

// The root folder and the Windows-form name joined into a host path. A drive
// letter and leading separators are dropped: a name is always taken from the
// root folder (the working folder when there is none), never from the root
// of the file system.
bool BuildPath(const char* root, const char* name, char* out) {
    size_t length = 0;
    out[0] = 0;
    if (name[0] != 0 && name[1] == ':') name += 2;
    while (IsSeparator(*name)) ++name;
    if (root[0] != 0) {
        if (!Append(out, &length, root, strlen(root))) return false;
        if (!IsSeparator(out[length - 1]) && !Append(out, &length, "/", 1)) return false;
    }
    if (!Append(out, &length, name, strlen(name))) return false;
    for (char* c = out; *c; ++c)
        if (*c == '\\') *c = '/';
    return true;
}

// Finds the entry of the folder whose name matches the component regardless
// of case; the bytewise smallest when several do, so the answer is stable.
// Answers how many match.
int FindInFolder(const char* folder, const char* component, size_t length, char* found) {
    DIR* dir = opendir(folder[0] ? folder : ".");
    if (!dir) return 0;
    int matches = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!SameIgnoringCase(component, length, entry->d_name)) continue;
        if (matches == 0 || strcmp(entry->d_name, found) < 0) memcpy(found, entry->d_name, length + 1);
        ++matches;
    }
    closedir(dir);
    return matches;
}

// Rebuilds the path component by component, keeping each component that
// exists as spelled and otherwise taking the folder's entry that matches it
// regardless of case. With ambiguous given, a component that several entries
// match fails and sets it.
bool ResolveCase(const char* path, char* out, bool* ambiguous) {
    size_t length = 0;
    out[0] = 0;
    if (path[0] == '/' && !Append(out, &length, "/", 1)) return false;
    const char* p = path;
    for (;;) {
        while (*p == '/') ++p;
        // A trailing separator stays: it names a folder, never a file.
        if (*p == 0) return p == path || p[-1] != '/' || Append(out, &length, "/", 1);
        const char* end = strchr(p, '/');
        const size_t count = end ? size_t(end - p) : strlen(p);
        if (length > 0 && out[length - 1] != '/' && !Append(out, &length, "/", 1)) return false;
        const size_t folderLength = length;
        if (!Append(out, &length, p, count)) return false;
        const bool dots = (count == 1 && p[0] == '.') || (count == 2 && p[0] == '.' && p[1] == '.');
        if (!dots && access(out, F_OK) != 0) {
            char found[256];
            if (count >= sizeof found) return false;
            out[folderLength] = 0;
            const int matches = FindInFolder(out, p, count, found);
            if (matches == 0) return false;
            if (matches > 1 && ambiguous) {
                *ambiguous = true;
                return false;
            }
            length = folderLength;
            if (!Append(out, &length, found, count)) return false;
        }
        p += count;
    }
}

class HostFileDevice final : public FileDevice {
public:
    HostFileDevice() = default;
    ~HostFileDevice() override;

    bool Start(const char* root);

    FileDeviceHandle Open(const char* name) override;
    void Close(FileDeviceHandle handle) override;
    bool Read(FileDeviceHandle handle, uint32_t offset, uint32_t length, void* destination) override;
    FileReadStatus GetResult(FileDeviceHandle handle, uint32_t* transferred) override;
    uint32_t SizeByName(const char* name) override;
    bool SizeOfHandle(FileDeviceHandle handle, uint32_t* size) override;
    const char* ErrorText() const override { return m_error; }

private:
    static void* WorkerEntry(void* self);
    void Work();
    bool IsInFlight() const;
    void Fail(const char* reason) { snprintf(m_error, sizeof m_error, "%s", reason); }
    void FailWithErrno(int error) { Fail(strerror(error)); }

    char m_error[128] = {};
    char m_root[kFileRootSize] = {};
    ReadSlot m_slot{};
    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_queued = PTHREAD_COND_INITIALIZER;
    pthread_cond_t m_finished = PTHREAD_COND_INITIALIZER;
    pthread_t m_worker{};
    bool m_started = false;
    bool m_stop = false;
};

HostFileDevice::~HostFileDevice() {
    if (m_started) {
        pthread_mutex_lock(&m_mutex);
        m_stop = true;
        pthread_cond_signal(&m_queued);
        pthread_mutex_unlock(&m_mutex);
        pthread_join(m_worker, nullptr);  // a queued read is served first
    }
    pthread_cond_destroy(&m_finished);
    pthread_cond_destroy(&m_queued);
    pthread_mutex_destroy(&m_mutex);
}

bool HostFileDevice::Start(const char* root) {
    memcpy(m_root, root, strlen(root) + 1);
    // The reader takes no signals: they belong to the game's own threads.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    m_started = pthread_create(&m_worker, nullptr, WorkerEntry, this) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return m_started;
}

void* HostFileDevice::WorkerEntry(void* self) {
    static_cast<HostFileDevice*>(self)->Work();
    return nullptr;
}

void HostFileDevice::Work() {
    pthread_mutex_lock(&m_mutex);
    for (;;) {
        while (!m_stop && m_slot.state.load(std::memory_order_relaxed) != SLOT_QUEUED)
            pthread_cond_wait(&m_queued, &m_mutex);
        if (m_slot.state.load(std::memory_order_relaxed) != SLOT_QUEUED) break;
        m_slot.state.store(SLOT_READING, std::memory_order_relaxed);
        pthread_mutex_unlock(&m_mutex);

        uint32_t done = 0;
        bool failed = false;
        while (done < m_slot.length) {
            const ssize_t got = pread(m_slot.fd, m_slot.destination + done, m_slot.length - done,
                                      off_t(m_slot.offset) + done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                failed = true;
                m_slot.error = errno;
            }
            if (got <= 0) break;
            done += uint32_t(got);
        }
        m_slot.transferred = done;

        pthread_mutex_lock(&m_mutex);
        m_slot.state.store(failed ? SLOT_FAILED : SLOT_DONE, std::memory_order_release);
        pthread_cond_broadcast(&m_finished);
    }
    pthread_mutex_unlock(&m_mutex);
}

bool HostFileDevice::IsInFlight() const {
    const int state = m_slot.state.load(std::memory_order_acquire);
    return state == SLOT_QUEUED || state == SLOT_READING;
}

// Opens a regular file for reading; -1 otherwise, with the system's error in
// *error, or 0 when the name is anything but a regular file. Without
// O_NONBLOCK, opening a pipe would wait for a writer that may never come.
int OpenRegularFile(const char* path, int* error) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat info;
    *error = 0;
    if (fstat(fd, &info) != 0) {
        *error = errno;
    } else if (S_ISREG(info.st_mode)) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
        *error = errno;
    }
    close(fd);
    return -1;
}

FileDeviceHandle HostFileDevice::Open(const char* name) {
    char path[kPathSize];
    if (!BuildPath(m_root, name, path)) {
        Fail("the path is too long");
        return 0;
    }
    int error = 0;
    int fd = OpenRegularFile(path, &error);
    if (fd < 0 && (error == ENOENT || error == ENOTDIR)) {
        char resolved[kPathSize];
        if (ResolveCase(path, resolved, nullptr)) fd = OpenRegularFile(resolved, &error);
    }
    if (fd < 0) {
        if (error != 0)
            FailWithErrno(error);
        else
            Fail("not a regular file");
        return 0;
    }
    return FileDeviceHandle(fd + 1);
}

void HostFileDevice::Close(FileDeviceHandle handle) {
    if (handle == 0) return;
    pthread_mutex_lock(&m_mutex);
    while (m_slot.handle == handle && IsInFlight()) pthread_cond_wait(&m_finished, &m_mutex);
    pthread_mutex_unlock(&m_mutex);
    close(DescriptorOf(handle));
}

bool HostFileDevice::Read(FileDeviceHandle handle, uint32_t offset, uint32_t length, void* destination) {
    // One read at a time: the slot is free again once its result was taken.
    if (handle == 0 || !m_started || m_slot.state.load(std::memory_order_acquire) != SLOT_IDLE) {
        Fail(handle == 0 ? "the file is not open" : "another read is still in flight");
        return false;
    }
    m_slot.handle = handle;
    m_slot.fd = DescriptorOf(handle);
    m_slot.offset = offset;
    m_slot.length = length;
    m_slot.destination = static_cast<uint8_t*>(destination);
    m_slot.transferred = 0;
    m_slot.error = 0;
    pthread_mutex_lock(&m_mutex);
    m_slot.state.store(SLOT_QUEUED, std::memory_order_relaxed);
    pthread_cond_signal(&m_queued);
    pthread_mutex_unlock(&m_mutex);
    return true;
}

FileReadStatus HostFileDevice::GetResult(FileDeviceHandle handle, uint32_t* transferred) {
    *transferred = 0;
    if (handle != m_slot.handle) {
        Fail("no read was started on the file");
        return FILEREAD_FAILED;
    }
    if (HOST_IsFileWorkAwaited()) {
        pthread_mutex_lock(&m_mutex);
        while (IsInFlight()) pthread_cond_wait(&m_finished, &m_mutex);
        pthread_mutex_unlock(&m_mutex);
    }
    switch (m_slot.state.load(std::memory_order_acquire)) {
        case SLOT_QUEUED:
        case SLOT_READING:
            return FILEREAD_PENDING;
        case SLOT_DONE:
            *transferred = m_slot.transferred;
            m_slot.state.store(SLOT_IDLE, std::memory_order_relaxed);
            return FILEREAD_COMPLETE;
        case SLOT_FAILED:
            FailWithErrno(m_slot.error);
            m_slot.state.store(SLOT_IDLE, std::memory_order_relaxed);
            return FILEREAD_FAILED;
        default:
            Fail("no read was started on the file");
            return FILEREAD_FAILED;
    }
}

uint32_t HostFileDevice::SizeByName(const char* name) {
    const FileDeviceHandle handle = Open(name);
    if (handle == 0) return 0;
    uint32_t size = 0;
    if (!SizeOfHandle(handle, &size))
        size = 0;
    else if (size == 0)
        Fail("the file is empty");
    close(DescriptorOf(handle));
    return size;
}

bool HostFileDevice::SizeOfHandle(FileDeviceHandle handle, uint32_t* size) {
    struct stat info;
    if (handle == 0) {
        Fail("the file is not open");
        return false;
    }
    if (fstat(DescriptorOf(handle), &info) != 0) {
        FailWithErrno(errno);
        return false;
    }
    // Offsets are 32-bit: a larger file cannot be read whole.
    if (info.st_size < 0 || uint64_t(info.st_size) > 0xFFFFFFFFu) {
        Fail("the file is larger than 4 GB");
        return false;
    }
    *size = uint32_t(info.st_size);
    return true;
}

}  // namespace

namespace {
std::atomic<bool> s_fileWorkAwaited;
}  // namespace

void HOST_SetFileWorkAwaited(bool awaited) {
    s_fileWorkAwaited.store(awaited, std::memory_order_relaxed);
}

bool HOST_IsFileWorkAwaited() {
    return s_fileWorkAwaited.load(std::memory_order_relaxed);
}

FileDevice* HOST_CreateFileDevice(const char* root) {
    if (!root) root = "";
    if (strlen(root) >= kFileRootSize) return nullptr;
    HostFileDevice* device = new HostFileDevice;
    if (!device->Start(root)) {
        delete device;
        return nullptr;
    }
    return device;
}

bool HOST_ResolvePathCase(const char* path, char* out, bool* ambiguous) {
    if (ambiguous) *ambiguous = false;
    return ResolveCase(path, out, ambiguous);
}

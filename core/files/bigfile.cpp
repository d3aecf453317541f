/*
 * Serves files out of a multi-part archive through the file system interface. Opening reads the
 * entry count, then the whole index, checks it, opens as many parts as the entries reach and
 * checks that each entry fits its part. After that a lookup hashes the name, searches the sorted
 * hashes and picks an entry for the current language mask; the request then goes to the handle of
 * the part that holds the bytes. The underlying file system does all actual reading, so waiting
 * and pumping pass straight to it.
 */
#include "core/files/bigfile.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/files/file_loader.h"
#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"

namespace {

// The entry must cover every bit of the mask: mask 1 accepts an entry with 3, but mask 3 refuses
// an entry with 1. A mask of 0 accepts any entry.
bool Serves(const BigFileEntry& entry, uint32_t mask) {
    return (entry.languageMask & mask) == mask;
}

// A part spans 76800 sectors, so sector 76801 lies in part 1 at offset 2048.
uint32_t PartNumberOf(const BigFileEntry& entry) {
    return uint32_t(BIGFILE_BytePosition(entry) / kBigFilePartStride);
}

uint32_t OffsetInPart(const BigFileEntry& entry) {
    return uint32_t(BIGFILE_BytePosition(entry) % kBigFilePartStride);
}

// The archive name without its extension. Only a '.' inside the last path
// component counts, and not when it begins the component.
void StripExtension(const char* name, char* stem) {
    size_t length = strlen(name);
    size_t component = 0;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '\\' || name[i] == '/') component = i + 1;
    // Searches from the end, so only the last extension goes: "a.b.c" becomes "a.b".
    for (size_t i = length; i > component + 1; --i) {
        if (name[i - 1] == '.') {
            length = i - 1;
            break;
        }
    }
    memcpy(stem, name, length);
    stem[length] = 0;
}

void MakePartName(char* out, const char* stem, uint32_t part) {
    // snprintf returns the length it wanted to write, so a cut-off name shows as a length of
    // kFileNameSize or more. A stem that fits can still fail here, as the suffix adds at least
    // four characters.
    const int length = snprintf(out, kFileNameSize, "%s.%03u", stem, part);
    if (length < 0 || uint32_t(length) >= kFileNameSize)
        PC_FatalError("Bigfile name too long (at most %u characters): %s\n", unsigned(kFileNameSize - 1), out);
}

}  // namespace

// --- Handles -------------------------------------------------------------------

FileRequest* BigFileHandle::OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) {
    // The caller's offset counts from the start of the file, the part's from the start of the
    // part.
    return m_part->OpenRequest(receiver, name, m_offsetInPart + offset);
}

uint32_t BigFileHandle::Size() {
    return m_entry->size;
}

// --- The archive -----------------------------------------------------------------

BigFile::BigFile(FileSystem* underlying) : m_underlying(underlying) {}

BigFile::~BigFile() {
    // The index came from the game's allocator and must go back there, while the part handles are
    // deleted. The underlying file system is not owned and stays.
    if (m_index) MEM_GetAllocator()->Free(m_index);
    for (uint32_t i = 0; i < m_partCount; ++i) delete m_parts[i];
    delete[] m_parts;
}

bool BigFile::Open(const char* name) {
    // Must precede StripExtension, which copies into a buffer of this size without a check of its
    // own.
    if (strlen(name) >= kFileNameSize)
        PC_FatalError("Bigfile name too long (at most %u characters): %s\n", unsigned(kFileNameSize - 1), name);
    char stem[kFileNameSize];
    StripExtension(name, stem);
    char partName[kFileNameSize];
    MakePartName(partName, stem, 0);

    FileHandle* first = m_underlying->OpenHandle(partName);
    if (!first) PC_FatalError("Unable to open bigfile: %s", partName);
    const uint32_t firstSize = first->Size();
    if (firstSize < 4)
        PC_FatalError("Bigfile %s is damaged: %u bytes cannot hold its index\n", partName, unsigned(firstSize));

    uint32_t count = 0;
    ReadIndexBytes(first, partName, &count, 4);
    // The count comes from outside: it must fit the file before it sizes anything.
    const uint64_t indexSize = BIGFILE_IndexSize(count);
    if (indexSize > firstSize)
        PC_FatalError("Bigfile %s is damaged: an index of %u entries needs %" PRIu64 " bytes, the file holds %u\n",
                      partName, unsigned(count), indexSize, unsigned(firstSize));
    m_index = static_cast<uint8_t*>(MEM_GetAllocator()->Allocate(uint32_t(indexSize), 0));
    if (!m_index)
        PC_FatalError("ERROR: Out of memory requesting %u bytes for the index of %s\n", unsigned(indexSize), partName);
    // Reads from the start again, count word included, so that CheckIndex can compare it with the
    // first reading.
    ReadIndexBytes(first, partName, m_index, uint32_t(indexSize));
    m_entryCount = count;
    m_hashes = reinterpret_cast<const uint32_t*>(m_index + 4);
    // Both tables point into the index block. With 3 entries the hashes start at byte 4 and the
    // entries at byte 16, of 64 in all.
    m_entries = reinterpret_cast<const BigFileEntry*>(m_index + 4 + 4 * uint64_t(count));
    CheckIndex(partName);

    // The highest start position decides the number of parts, which suffices because a file never
    // crosses into the next part. An empty archive still has part 0.
    uint64_t last = 0;
    for (uint32_t i = 0; i < m_entryCount; ++i)
        if (BIGFILE_BytePosition(m_entries[i]) > last) last = BIGFILE_BytePosition(m_entries[i]);
    m_partCount = uint32_t(last / kBigFilePartStride) + 1;
    m_parts = new FileHandle*[m_partCount];
    m_parts[0] = first;
    for (uint32_t part = 1; part < m_partCount; ++part) {
        MakePartName(partName, stem, part);
        m_parts[part] = m_underlying->OpenHandle(partName);
        if (!m_parts[part]) {
            // Limits the count to the handles opened so far, so the destructor does not delete
            // unset slots.
            m_partCount = part;
            PC_FatalError("Unable to open bigfile: %s", partName);
        }
    }
    // Has to wait until every part is open, because it asks each one for its size.
    CheckEntries(stem);
    return true;
}

// Turns an asynchronous read into a blocking one: the destination is filled only once WaitAll
// returns, and must stay valid until then. The wait covers whatever else the underlying file
// system has pending.
void BigFile::ReadIndexBytes(FileHandle* part, const char* partName, void* destination, uint32_t size) {
    FileRequest* request = part->OpenRequest(new BufferReceiver(destination), partName, 0);
    request->SetSize(size);
    request->Start(kFilePriorityNormal);
    request->Release();
    m_underlying->WaitAll();
}

void BigFile::CheckIndex(const char* partName) const {
    if (*reinterpret_cast<const uint32_t*>(m_index) != m_entryCount)
        PC_FatalError("Bigfile %s changed while its index was read\n", partName);
    // The binary search in FindEntry depends on this order. Equal neighbours are allowed, as one
    // name may have an entry per language.
    for (uint32_t i = 1; i < m_entryCount; ++i) {
        if (m_hashes[i - 1] > m_hashes[i])
            PC_FatalError("Bigfile %s is damaged: its name hashes are out of order at entry %u\n", partName,
                          unsigned(i));
    }
}

void BigFile::CheckEntries(const char* stem) const {
    uint32_t* partSizes = new uint32_t[m_partCount];
    for (uint32_t part = 0; part < m_partCount; ++part) partSizes[part] = m_parts[part]->Size();
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        const BigFileEntry& entry = m_entries[i];
        const uint32_t part = PartNumberOf(entry);
        // Added in 64 bits so that a huge stored size cannot wrap around and pass the test. An
        // entry ending exactly at the end of the part is accepted.
        const uint64_t end = uint64_t(OffsetInPart(entry)) + entry.size;
        if (end > partSizes[part]) {
            char partName[kFileNameSize];
            MakePartName(partName, stem, part);
            PC_FatalError(
                "Bigfile %s is damaged: entry %u (hash %08X) at offset %u with %u bytes runs past the end of the "
                "file (%u bytes)\n",
                partName, unsigned(i), unsigned(m_hashes[i]), unsigned(OffsetInPart(entry)), unsigned(entry.size),
                unsigned(partSizes[part]));
        }
    }
    delete[] partSizes;
}

FileHandle* BigFile::PartOf(const BigFileEntry* entry) const {
    return m_parts[PartNumberOf(*entry)];
}

// Finds any entry with the name's hash by binary search, then looks through its equal neighbours
// for one that serves the mask. The index holds no names, so two names with the same hash cannot
// be told apart.
const BigFileEntry* BigFile::FindEntry(const char* name) const {
    const uint32_t hash = BIGFILE_HashName(name);
    int64_t low = 0;
    // Signed, so an empty archive gives -1 and the loop does not run.
    int64_t high = int64_t(m_entryCount) - 1;
    int64_t found = -1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        if (m_hashes[middle] == hash) {
            found = middle;
            break;
        }
        if (m_hashes[middle] < hash)
            low = middle + 1;
        else
            high = middle - 1;
    }
    if (found < 0) return nullptr;
    // With hashes 5, 9, 9, 9, 12 the search lands on index 2. If that entry does not serve the
    // mask, index 1 is tried, the 5 ends the walk down, and index 3 follows.
    if (Serves(m_entries[found], m_languageMask)) return &m_entries[found];
    // The other languages of the name lie on both sides, within the array.
    for (int64_t i = found - 1; i >= 0 && m_hashes[i] == hash; --i)
        if (Serves(m_entries[i], m_languageMask)) return &m_entries[i];
    for (int64_t i = found + 1; i < int64_t(m_entryCount) && m_hashes[i] == hash; ++i)
        if (Serves(m_entries[i], m_languageMask)) return &m_entries[i];
    return nullptr;
}

FileRequest* BigFile::OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) {
    const BigFileEntry* entry = FindEntry(name);
    if (!entry) PC_FatalError("Can't open file %s\n", name);
    FileRequest* request = PartOf(entry)->OpenRequest(receiver, name, OffsetInPart(*entry) + offset);
    // Without this the request would take the size of the whole part.
    request->SetSize(entry->size);
    request->SetExtra(entry->extra);
    return request;
}

FileHandle* BigFile::OpenHandle(const char* name) {
    const BigFileEntry* entry = FindEntry(name);
    if (!entry) return nullptr;
    // The handle points into the index and borrows the part, so it must not be used after the
    // archive is destroyed.
    return new BigFileHandle(entry, PartOf(entry), OffsetInPart(*entry));
}

bool BigFile::Exists(const char* name) {
    return FindEntry(name) != nullptr;
}

uint32_t BigFile::Size(const char* name) {
    const BigFileEntry* entry = FindEntry(name);
    // A missing file and an empty one both give 0; Exists tells them apart.
    return entry ? entry->size : 0;
}

bool BigFile::Busy() {
    return m_underlying->Busy();
}

void BigFile::Pump() {
    m_underlying->Pump();
}

void BigFile::WaitAll() {
    m_underlying->WaitAll();
}

BigFile* BIGFILE_Open(const char* name) {
    FileLoader* os = FILE_GetOSFileSystem();
    if (!os) PC_FatalError("Unable to open bigfile %s! No file loader has been created.", name);
    // A missing archive is the one failure a user can mend: name the archive
    // itself, and on a second line the part and why it cannot be read.
    if (strlen(name) < kFileNameSize) {
        // An overlong name skips this check and is reported by Open instead.
        char stem[kFileNameSize];
        char partName[kFileNameSize];
        StripExtension(name, stem);
        MakePartName(partName, stem, 0);
        if (!os->Exists(partName))
            PC_FatalError("Unable to open bigfile %s!\n%s: %s\n", name, partName, os->FailureReason());
    }
    BigFile* bigFile = new BigFile(os);
    // The archive becomes current before its index is loaded, so lookups through it must wait
    // until Open returns. Open itself reads through the loader passed in, not through the current
    // file system.
    FILE_SetFileSystem(bigFile);
    if (!bigFile->Open(name)) PC_FatalError("Unable to open bigfile %s!", name);
    return bigFile;
}

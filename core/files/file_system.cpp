/*
 * Keeps the global pointers to the operating-system loader and the current file system, offers a
 * blocking whole-file read on top of the asynchronous requests, and builds data paths from a
 * shared prefix. FILE_CreateFileLoader sets both pointers, which are null before it runs. The path
 * functions use only g_dataPrefix, so the prefix has to be set before paths that need it are
 * built.
 */
#include "core/files/file_system.h"

#include <cstdio>
#include <cstring>

#include "core/files/file_loader.h"
#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"

namespace {

// Both pointers name the same loader after FILE_CreateFileLoader, and FILE_SetFileSystem changes
// only the current one.
FileLoader* g_osFileSystem;
FileSystem* g_currentFileSystem;
char g_dataPrefix[kFileDataPrefixSize];

// A truncated path would name another file: refuse it.
void CheckPathFits(int length, uint32_t outSize, const char* name) {
    // snprintf returns the length the full text needs without its terminator, so a length equal to
    // outSize is already cut: 64 characters into 64 bytes keep only 63. A negative length is a
    // formatting error.
    if (length < 0 || uint32_t(length) >= outSize)
        PC_FatalError("Data path too long (%d characters, at most %u): %s%s\n", length, outSize - 1, g_dataPrefix,
                      name);
}

}  // namespace

// Empty defaults, so a receiver has to supply only Receive.
void FileReceiver::Begin(FileRequest*, uint32_t) {}
void FileReceiver::Cancelled(FileRequest*) {}
void FileReceiver::Done(FileRequest*) {}
FileReceiver::~FileReceiver() = default;

void FileRequest::Reserved() {}
float FileRequest::ReservedFloat() {
    return 0.0f;
}
FileRequest::~FileRequest() = default;

FileHandle::~FileHandle() = default;
FileSystem::~FileSystem() = default;

// Takes all it is offered, so nothing is held back or skipped; the destination must have room for
// the request's full size.
uint32_t BufferReceiver::Receive(const void* data, uint32_t length, uint32_t position) {
    memcpy(m_destination + position, data, length);
    return length;
}

void BufferReceiver::Cancelled(FileRequest*) {
    delete this;
}

void BufferReceiver::Done(FileRequest*) {
    delete this;
}

FileLoader* FILE_CreateFileLoader(const char* root) {
    FileDevice* device = HOST_CreateFileDevice(root);
    if (!device) PC_FatalError("Unable to start the file reader for the folder %s\n", root);
    // The loader contains its ring of just over 1 MB, which suits the heap rather than a stack.
    FileLoader* loader = new FileLoader(device);
    g_osFileSystem = loader;
    g_currentFileSystem = loader;
    return loader;
}

FileSystem* FILE_GetFileSystem() {
    return g_currentFileSystem;
}

FileLoader* FILE_GetOSFileSystem() {
    return g_osFileSystem;
}

// The file system replaced here is not deleted, and the new one must come from new, since
// FILE_DestroyFileSystems deletes it.
void FILE_SetFileSystem(FileSystem* fileSystem) {
    g_currentFileSystem = fileSystem;
}

void FILE_DestroyFileSystems() {
    // Both pointers are cleared before either object is deleted, so the destructors find no file
    // system through the getters. The comparison keeps a shared object from being deleted twice.
    FileSystem* current = g_currentFileSystem;
    FileLoader* os = g_osFileSystem;
    g_currentFileSystem = nullptr;
    g_osFileSystem = nullptr;
    delete current;
    if (os != current) delete os;
}

char* FILE_ReadWholeFile(const char* name, const void*, FileSystem* fileSystem) {
    const uint32_t size = fileSystem->Size(name);
    // The largest 32-bit size is refused because size + 1 would wrap to 0.
    if (size == 0 || size == 0xFFFFFFFFu) return nullptr;
    AllocatorBase* allocator = MEM_GetAllocator();
    char* buffer = static_cast<char*>(allocator->Allocate(size + 1, 0));
    if (!buffer) return nullptr;
    BufferReceiver* receiver = new BufferReceiver(buffer);
    FileRequest* request = fileSystem->OpenRequest(receiver, name, 0);
    if (!request) {
        // Deleted by hand only here: with no request, neither Done nor Cancelled will come to do
        // it.
        delete receiver;
        allocator->Free(buffer);
        return nullptr;
    }
    request->Start(kFilePriorityUrgent);
    int32_t state = request->GetState();
    // Waits for this request alone, though the pumping may also advance others. The receiver has
    // deleted itself by the time the loop ends.
    while (state != FILEREQ_DELIVERED && state != FILEREQ_CANCELLED) {
        fileSystem->Pump();
        state = request->GetState();
    }
    // The state was copied beforehand, since the record may be reused after this.
    request->Release();
    if (state == FILEREQ_CANCELLED) {
        allocator->Free(buffer);
        return nullptr;
    }
    buffer[size] = 0;
    return buffer;
}

// The prefix is kept exactly as given and names are joined straight to it, so it must bring its
// own separator. At most 63 characters fit.
void FILE_SetDataPrefix(const char* prefix) {
    const size_t length = strlen(prefix);
    if (length >= kFileDataPrefixSize)
        PC_FatalError("Data folder prefix too long (%u characters, at most %u): %s\n", unsigned(length),
                      unsigned(kFileDataPrefixSize - 1), prefix);
    memcpy(g_dataPrefix, prefix, length + 1);
}

const char* FILE_GetDataPrefix() {
    return g_dataPrefix;
}

// The output must not overlap the name, the extension or the prefix, as snprintf does not allow
// that.
void FILE_MakeDataPath(char* out, uint32_t outSize, const char* name, const char* extension) {
    CheckPathFits(snprintf(out, outSize, "%s%s.%s", g_dataPrefix, name, extension), outSize, name);
}

void FILE_MakeDataPathNoExt(char* out, uint32_t outSize, const char* name) {
    CheckPathFits(snprintf(out, outSize, "%s%s", g_dataPrefix, name), outSize, name);
}

void FILE_MakeRawPath(char* out, uint32_t outSize, const char* name) {
    CheckPathFits(snprintf(out, outSize, "%s%s.raw", g_dataPrefix, name), outSize, name);
}

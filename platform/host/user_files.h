#pragma once
#include <cstddef>
#include <cstdint>

// The user's own files: the documents folder and the saved games kept in it.
// Paths are host paths (UTF-8, '/' between folders) of at most
// kHostPathSize bytes with their terminating zero. Main thread only; a
// whole-file job runs on a thread of its own until it is polled finished.

constexpr size_t kHostPathSize = 4096;

// $XDG_DOCUMENTS_DIR when it names an absolute folder, else "Documents" in
// the home folder ($HOME, else the password database's). No trailing '/'.
// False when no folder can be named or it does not fit the buffer.
bool HOST_GetDocumentsFolder(char* path, size_t size);

// The absolute path of an existing file or folder with every link resolved.
// The path as spelled comes first; only when nothing is there are the
// components that do not exist as spelled matched regardless of case. False
// when nothing is there, the result does not fit, or a component matches
// several entries (those differ only in case; ambiguous, when given, is set).
bool HOST_GetFullPath(const char* path, char* out, size_t size, bool* ambiguous = nullptr);

// Creates the folder (mode 0700) unless one is there (a link to a folder
// counts); true when a folder is there afterwards.
bool HOST_MakeFolder(const char* path);

enum HostPathKind { HOST_PATH_MISSING, HOST_PATH_FILE, HOST_PATH_FOLDER, HOST_PATH_OTHER };
// What a path names, without following a link at its end: a link, a pipe or
// a device is HOST_PATH_OTHER. Times are nanoseconds since 1970 (UTC).
struct HostPathInfo {
    HostPathKind kind;
    uint64_t size;
    int64_t modified;
};
HostPathInfo HOST_GetPathInfo(const char* path);

// Every entry of a folder but "." and "..", newest first and then by name
// (bytewise), so the order never depends on the file system. The visitor
// answers false to stop. False when the folder cannot be read.
struct HostFolderEntry {
    const char* name;
    HostPathInfo info;
};
using HostFolderVisitor = bool (*)(const HostFolderEntry& entry, void* context);
bool HOST_ListFolder(const char* path, HostFolderVisitor visit, void* context);

// A time of HostPathInfo in the local time zone (UTC when none is known).
struct HostLocalTime {
    int32_t year, month, day, hour, minute;
};
HostLocalTime HOST_GetLocalTime(int64_t time);

// Bytes this user may still write on the file system that holds the path;
// false when the system cannot tell.
bool HOST_GetFreeSpace(const char* path, uint64_t* bytes);

// Removes a file (a folder is refused); true when nothing is left there.
bool HOST_DeleteFile(const char* path);
// Removes every entry of the folder that is not a folder itself (links are
// removed, never followed), then the folder. A path that is a link is
// refused, so nothing outside the folder is ever touched. True when the
// folder is gone.
bool HOST_DeleteFolderFiles(const char* path);

// One whole-file job at a time.
enum HostFileJobState { HOST_FILEJOB_NONE, HOST_FILEJOB_PENDING, HOST_FILEJOB_DONE, HOST_FILEJOB_FAILED };
// Reads the first length bytes of a regular file of exactly fileSize bytes
// (any other file fails) into the buffer, which stays untouched by the
// caller until the job has finished. False when a job is still in flight or
// cannot be started.
bool HOST_StartFileRead(const char* path, uint32_t fileSize, void* buffer, uint32_t length);
// Makes data the whole content of the file: it is written to a temporary
// file in the same folder, flushed to disk and renamed over the path, so the
// path holds its old or its new content whatever happens to the process.
// The data stays untouched by the caller until the job has finished.
bool HOST_StartFileWrite(const char* path, const void* data, uint32_t size);
// The same as a write job, done at once on the calling thread.
bool HOST_ReplaceFile(const char* path, const void* data, uint32_t size);
// PENDING while the job runs; its DONE or FAILED once, with the bytes moved;
// NONE when no job was started since.
HostFileJobState HOST_PollFileJob(uint32_t* transferred);

// Tests: called on the job's thread after each block a write has written.
using HostFileWriteHook = void (*)(uint32_t written);
void HOST_SetFileWriteHook(HostFileWriteHook hook);

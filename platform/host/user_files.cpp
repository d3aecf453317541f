/*
 * Finds the documents folder, resolves, lists and deletes paths through POSIX calls, and moves
 * whole files in and out on a background thread. One static record carries that transfer: a start
 * call fills it and launches the thread, the thread publishes DONE or FAILED, and a poll joins the
 * thread, hands the result out once and frees the record. A finished job that is not polled
 * therefore blocks the next start. Job writes and the immediate replace share one routine built on
 * a temporary file and a rename.
 */
#include "platform/host/user_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/host/file_device.h"
#include "platform/host/host.h"

namespace {

// Sets how often the hook hears of a write: 40000 bytes go out as 16384, 16384 and 7232 when the
// system takes each block whole.
constexpr uint32_t kWriteBlock = 16384;

// Refuses rather than truncates: text of 4095 bytes fits a 4096-byte buffer, 4096 does not, and a
// refusal leaves out untouched.
bool Copy(char* out, size_t size, const char* text) {
    const size_t length = strlen(text);
    if (length >= size) return false;
    memcpy(out, text, length + 1);
    return true;
}

int64_t NanosecondsOf(const struct timespec& time) {
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Both callers pass a status taken without following links, so a link keeps the initial
// HOST_PATH_OTHER.
HostPathInfo InfoOf(const struct stat& status) {
    HostPathInfo info{HOST_PATH_OTHER, uint64_t(status.st_size), NanosecondsOf(status.st_mtim)};
    if (S_ISREG(status.st_mode)) info.kind = HOST_PATH_FILE;
    if (S_ISDIR(status.st_mode)) info.kind = HOST_PATH_FOLDER;
    return info;
}

// The folder part of a path ("." when it has none) and its last component.
void SplitPath(const char* path, std::string* folder, std::string* name) {
    // "saves/a.sav" splits into "saves" and "a.sav"; "/a.sav" keeps "/" as its folder, since an
    // empty one would lose the root.
    const char* slash = strrchr(path, '/');
    if (!slash) {
        *folder = ".";
        *name = path;
        return;
    }
    *folder = slash == path ? std::string("/") : std::string(path, size_t(slash - path));
    *name = slash + 1;
}

// Opens a regular file without waiting on a pipe; -1 for anything else.
int OpenRegularFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    // The check looks at the opened descriptor, so the path cannot come to mean another file
    // between check and use.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // O_NONBLOCK was needed only for the open; it is cleared so that the caller gets an
        // ordinary blocking descriptor.
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    }
    close(fd);
    return -1;
}

// The count in written is both progress and offset, so it must be 0 on entry. A short write
// resumes where it stopped, and a size of 0 succeeds without writing.
bool WriteAll(int fd, const uint8_t* data, uint32_t size, uint32_t* written, HostFileWriteHook hook) {
    while (*written < size) {
        const uint32_t block = std::min(kWriteBlock, size - *written);
        const ssize_t put = write(fd, data + *written, block);
        if (put < 0 && errno == EINTR) continue;
        // A write that moves nothing counts as failure; otherwise the loop could spin without end.
        if (put <= 0) return false;
        *written += uint32_t(put);
        if (hook) hook(*written);
    }
    return true;
}

// --- The whole-file job ----------------------------------------------------------

enum JobKind { JOB_READ, JOB_WRITE };

// The game thread fills the job while none runs; the job's thread owns it
// from its start until it publishes the final state, and never allocates.
struct FileJob {
    JobKind kind;
    char path[kHostPathSize];
    // The size a file to be read must have exactly; a write does not use it.
    uint32_t fileSize;
    // The caller's own memory, not a copy, so it has to outlive the job.
    uint8_t* buffer;
    uint32_t length;
    // A plain integer: poll reads it only after joining the thread, when nobody writes it any
    // more.
    uint32_t transferred;
    // Valid from a successful start until poll joins it.
    pthread_t thread;
    // Goes from NONE to PENDING at the start, to DONE or FAILED on the job's thread, and back to
    // NONE in poll.
    std::atomic<int> state{HOST_FILEJOB_NONE};
};

FileJob s_job;
std::atomic<HostFileWriteHook> s_writeHook;

// Succeeds only when all of the requested length has arrived; on failure the buffer may hold the
// part read so far.
bool RunRead(FileJob* job) {
    const int fd = OpenRegularFile(job->path);
    if (fd < 0) return false;
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && uint64_t(status.st_size) == job->fileSize;
    while (ok && job->transferred < job->length) {
        const ssize_t got = pread(fd, job->buffer + job->transferred, job->length - job->transferred, job->transferred);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early, for instance because it shrank after the size check.
        if (got <= 0) ok = false;
        if (got > 0) job->transferred += uint32_t(got);
    }
    close(fd);
    return ok;
}

// Written beside the file under a hidden name, flushed, then renamed over
// it; the folder is flushed too, so the rename itself survives a crash. The
// hidden name takes as much of the file's name as leaves room for its dot
// and its unique end in a name the system takes. The path itself is never
// opened (a link or a pipe there is replaced, not followed or waited on)
// and never removed.
bool ReplaceFile(const char* path, const uint8_t* data, uint32_t length, uint32_t* transferred,
                 HostFileWriteHook hook) {
    const HostWholeFileWrite whole;
    std::string folder, name;
    SplitPath(path, &folder, &name);
    // Each sizeof counts a terminating zero, so this is 3 + 7 - 2 = 8: two dots and six X's. With
    // a NAME_MAX of 255, up to 247 bytes of the name are kept.
    constexpr size_t kTemporaryExtra = sizeof ".." + sizeof "XXXXXX" - 2;
    const int kept = int(std::min(name.size(), size_t(NAME_MAX) - kTemporaryExtra));
    char temporary[kHostPathSize];
    if (snprintf(temporary, sizeof temporary, "%s/.%.*s.XXXXXX", folder.c_str(), kept, name.c_str()) >=
        int(sizeof temporary))
        return false;
    // Being in the target's folder keeps the temporary on the same file system, which rename
    // needs.
    const int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) return false;
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete content.
    bool ok = WriteAll(fd, data, length, transferred, hook) && fsync(fd) == 0;
    // close stands first so that it runs even after a failed write, and its own error still
    // counts.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary, path) == 0;
    if (!ok) {
        unlink(temporary);
        return false;
    }
    // Failures from here on are ignored: the new content is already in place under its name.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

bool RunWrite(FileJob* job) {
    return ReplaceFile(job->path, job->buffer, job->length, &job->transferred, s_writeHook.load());
}

void* RunJob(void* p) {
    FileJob* job = static_cast<FileJob*>(p);
    const bool ok = job->kind == JOB_READ ? RunRead(job) : RunWrite(job);
    // The release store pairs with the acquire loads in StartJob and HOST_PollFileJob.
    job->state.store(ok ? HOST_FILEJOB_DONE : HOST_FILEJOB_FAILED, std::memory_order_release);
    return nullptr;
}

bool StartJob(JobKind kind, const char* path, uint32_t fileSize, const void* buffer, uint32_t length) {
    FileJob& job = s_job;
    // Anything but NONE refuses the start, including a finished job whose result has not been
    // collected. The record is not touched before this check.
    if (job.state.load(std::memory_order_acquire) != HOST_FILEJOB_NONE) return false;
    if (!Copy(job.path, sizeof job.path, path)) return false;
    job.kind = kind;
    job.fileSize = fileSize;
    job.buffer = static_cast<uint8_t*>(const_cast<void*>(buffer));
    job.length = length;
    job.transferred = 0;
    // Set before the thread exists, so it cannot overwrite the final state of a fast job. Relaxed
    // order suffices because pthread_create makes earlier writes visible to the new thread.
    job.state.store(HOST_FILEJOB_PENDING, std::memory_order_relaxed);
    // The job's thread takes no signals: they belong to the game's threads.
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so signals are blocked around the creation and
    // restored right after.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const bool started = pthread_create(&job.thread, nullptr, RunJob, &job) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Without this a failed start would leave PENDING behind, and poll would join a thread that
    // never existed.
    if (!started) job.state.store(HOST_FILEJOB_NONE, std::memory_order_relaxed);
    return started;
}

struct ListedEntry {
    // Owned text, because a later readdir may overwrite the entry it came from.
    std::string name;
    HostPathInfo info;
};

}  // namespace

bool HOST_GetDocumentsFolder(char* path, size_t size) {
    const char* documents = getenv("XDG_DOCUMENTS_DIR");
    char folder[kHostPathSize];
    // The password database's entry lives in these until the path is built.
    struct passwd entry;
    char entryText[4096];
    if (documents && documents[0] == '/') {
        if (!Copy(folder, sizeof folder, documents)) return false;
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') {
            struct passwd* found = nullptr;
            if (getpwuid_r(getuid(), &entry, entryText, sizeof entryText, &found) != 0 || !found) return false;
            home = found->pw_dir;
        }
        if (!home || home[0] != '/') return false;
        if (snprintf(folder, sizeof folder, "%s/Documents", home) >= int(sizeof folder)) return false;
    }
    // Stops at one character so that "/" survives; "/data/docs//" becomes "/data/docs".
    size_t length = strlen(folder);
    while (length > 1 && folder[length - 1] == '/') folder[--length] = 0;
    return Copy(path, size, folder);
}

bool HOST_GetFullPath(const char* path, char* out, size_t size, bool* ambiguous) {
    bool several = false;
    char resolved[PATH_MAX];
    bool found = realpath(path, resolved) != nullptr;
    if (!found) {
        char matched[kHostPathSize];
        found = HOST_ResolvePathCase(path, matched, &several) && realpath(matched, resolved);
    }
    // Written on success and failure alike, so the caller can tell an ambiguous name from a
    // missing one.
    if (ambiguous) *ambiguous = several;
    if (!found) return false;
    return Copy(out, size, resolved);
}

bool HOST_MakeFolder(const char* path) {
    // Creating first and asking afterwards leaves no gap between check and creation. EEXIST may
    // also mean a plain file, which the stat below rejects. Missing parent folders are not
    // created.
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

HostPathInfo HOST_GetPathInfo(const char* path) {
    struct stat status;
    // Any lstat failure reads as missing, a refused permission as well as an absent entry.
    if (lstat(path, &status) != 0) return HostPathInfo{HOST_PATH_MISSING, 0, 0};
    return InfoOf(status);
}

bool HOST_ListFolder(const char* path, HostFolderVisitor visit, void* context) {
    DIR* dir = opendir(path);
    if (!dir) return false;
    std::vector<ListedEntry> entries;
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat status;
        // An entry that vanished since readdir named it, or cannot be examined, is left out
        // without failing the listing.
        if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back(ListedEntry{entry->d_name, InfoOf(status)});
    }
    // The folder is closed before the first visit, so a visitor may delete or add entries without
    // disturbing the walk.
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        if (a.info.modified != b.info.modified) return a.info.modified > b.info.modified;
        return a.name < b.name;
    });
    for (const ListedEntry& entry : entries)
        if (!visit(HostFolderEntry{entry.name.c_str(), entry.info}, context)) break;
    return true;
}

HostLocalTime HOST_GetLocalTime(int64_t time) {
    const time_t seconds = time_t(time / 1000000000);
    struct tm local {};
    if (!localtime_r(&seconds, &local)) gmtime_r(&seconds, &local);
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return HostLocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

bool HOST_GetFreeSpace(const char* path, uint64_t* bytes) {
    struct statvfs status;
    // The result uses f_bavail, which leaves out blocks reserved for privileged users, in units of
    // f_frsize: 1000 blocks of 4096 give 4096000 bytes.
    if (statvfs(path, &status) != 0) return false;
    *bytes = uint64_t(status.f_bavail) * uint64_t(status.f_frsize);
    return true;
}

bool HOST_DeleteFile(const char* path) {
    if (unlink(path) == 0) return true;
    return errno == ENOENT;
}

bool HOST_DeleteFolderFiles(const char* path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    // On success the stream owns fd, and closedir closes it; only the failure path closes it by
    // hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    // Names are gathered first because removing entries during readdir can change what it returns.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        struct stat status;
        if (fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(status.st_mode))
            names.push_back(entry->d_name);
    }
    // Single failures are not checked here: whatever remains, a subfolder included, makes the
    // rmdir below fail.
    for (const std::string& name : names) unlinkat(fd, name.c_str(), 0);
    closedir(dir);
    return rmdir(path) == 0;
}

bool HOST_StartFileRead(const char* path, uint32_t fileSize, void* buffer, uint32_t length) {
    return length <= fileSize && StartJob(JOB_READ, path, fileSize, buffer, length);
}

bool HOST_StartFileWrite(const char* path, const void* data, uint32_t size) {
    return StartJob(JOB_WRITE, path, size, data, size);
}

HostFileJobState HOST_PollFileJob(uint32_t* transferred) {
    FileJob& job = s_job;
    *transferred = 0;
    int state = job.state.load(std::memory_order_acquire);
    if (state == HOST_FILEJOB_NONE) return HOST_FILEJOB_NONE;
    // While file work is awaited, a pending job falls through to the join, so this call blocks
    // until it ends.
    if (state == HOST_FILEJOB_PENDING && !HOST_IsFileWorkAwaited()) return HOST_FILEJOB_PENDING;
    pthread_join(job.thread, nullptr);
    // Read again because the job may have been PENDING above; after the join it is final.
    state = job.state.load(std::memory_order_acquire);
    *transferred = job.transferred;
    job.state.store(HOST_FILEJOB_NONE, std::memory_order_relaxed);
    return HostFileJobState(state);
}

void HOST_SetFileWriteHook(HostFileWriteHook hook) {
    s_writeHook.store(hook);
}

// Does not touch the job record, so it works while a job is in flight, and it does not call the
// test hook.
bool HOST_ReplaceFile(const char* path, const void* data, uint32_t size) {
    uint32_t transferred = 0;
    return path && *path && ReplaceFile(path, static_cast<const uint8_t*>(data), size, &transferred, nullptr);
}

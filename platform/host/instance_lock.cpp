#include "platform/host/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr const char* kFallbackFolder = "/tmp";
constexpr size_t kPathSize = 512;

int g_lockFd = -1;
std::atomic<bool> g_activationRequested;

void OnActivationRequest(int) {
    g_activationRequested.store(true);
}

// A request that arrives would end the process by default. The handler goes
// in before the guard is taken and stays after it is given back, so neither
// an owner nor an instance on its way in or out is ended by one.
void InstallActivationHandler() {
    struct sigaction action {};
    action.sa_handler = OnActivationRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

// The runtime folder first, then the fallback folder when the runtime folder
// is another one.
int LockFolders(const char* folders[2]) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') runtime = kFallbackFolder;
    folders[0] = runtime;
    folders[1] = kFallbackFolder;
    return strcmp(runtime, kFallbackFolder) == 0 ? 1 : 2;
}

bool LockPath(const char* folder, const char* name, char* out) {
    const int written = snprintf(out, kPathSize, "%s/%s-%u.lock", folder, name, unsigned(getuid()));
    return written > 0 && size_t(written) < kPathSize;
}

const char* OpenFailure(int error) {
    return error == ELOOP ? "a symbolic link" : strerror(error);
}

// Opens the lock file for reading and writing, creating it when it is absent.
// Whoever can write the folder could plant a link there to a file of the
// player's that the guard would then empty, so only a regular file of this
// user with no other name is taken. -1 with the reason otherwise.
int OpenLockFile(const char* path, const char** reason) {
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        fd = open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) break;
        // Another start may create it between the two calls: open it then.
        fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *reason = OpenFailure(errno);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0)
        *reason = strerror(errno);
    else if (!S_ISREG(info.st_mode))
        *reason = "not a regular file";
    else if (info.st_uid != getuid())
        *reason = "owned by another user";
    else if (info.st_nlink != 1)
        *reason = "the file has other names (hard links)";
    else
        return fd;
    close(fd);
    return -1;
}

// The lock file of the first folder where one can be opened safely; -1 when
// there is none, with the reasons in failure when it is given.
int OpenLock(const char* name, char* failure, size_t failureSize) {
    const char* folders[2];
    const int count = LockFolders(folders);
    size_t used = 0;
    if (failure && failureSize) failure[0] = 0;
    for (int i = 0; i < count; ++i) {
        char path[kPathSize];
        const char* reason = "the path is too long";
        int fd = -1;
        if (LockPath(folders[i], name, path)) fd = OpenLockFile(path, &reason);
        if (fd >= 0) return fd;
        if (failure && used < failureSize) {
            const int written = snprintf(failure + used, failureSize - used, "%s%s/%s-%u.lock: %s", i ? "; " : "",
                                         folders[i], name, unsigned(getuid()), reason);
            if (written > 0) used += size_t(written);
        }
    }
    return -1;
}

// Whether the file is locked, without keeping a lock taken for the test.
bool IsLocked(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

bool IsThisProgram(long pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/exe", pid);
    struct stat other, self;
    return stat(path, &other) == 0 && stat("/proc/self/exe", &self) == 0 && other.st_dev == self.st_dev &&
           other.st_ino == self.st_ino;
}

// The system's own table of locks names the process that took the lock; the
// id in the file may be one an owner ended by force left behind. The device
// is not compared: stacked file systems show another one there than stat.
bool HoldsLock(long pid, ino_t inode) {
    FILE* locks = fopen("/proc/locks", "re");
    if (!locks) return false;
    bool found = false;
    char line[256];
    while (!found && fgets(line, sizeof line, locks)) {
        char kind[16], mode[16];
        long holder;
        unsigned major, minor;
        unsigned long long number;
        // Waiting requests have "->" where the kind stands.
        found = sscanf(line, "%*d: %15s %*s %15s %ld %x:%x:%llu", kind, mode, &holder, &major, &minor, &number) == 6 &&
                strcmp(kind, "FLOCK") == 0 && strcmp(mode, "WRITE") == 0 && holder == pid &&
                number == (unsigned long long)inode;
    }
    fclose(locks);
    return found;
}

// The owner's id as the file holds it; 0 when it holds none.
long ReadOwner(int fd) {
    char text[32] = {};
    const ssize_t length = pread(fd, text, sizeof text - 1, 0);
    if (length <= 0) return 0;
    char* end = nullptr;
    const long pid = strtol(text, &end, 10);
    if (end == text || (*end != 0 && *end != '\n') || pid <= 0 || pid > INT_MAX) return 0;
    return pid;
}

}  // namespace

bool HOST_IsInstanceLockHeld(const char* name) {
    const int fd = OpenLock(name, nullptr, 0);
    if (fd < 0) return false;
    const bool held = IsLocked(fd);
    close(fd);  // also drops the lock when this test took it
    return held;
}

bool HOST_AcquireInstanceLock(const char* name) {
    if (g_lockFd >= 0) return true;
    char failure[2 * kPathSize + 128];
    const int fd = OpenLock(name, failure, sizeof failure);
    if (fd < 0) {
        fprintf(stderr, "ERROR: the single-instance lock cannot be taken (%s); not running unguarded\n", failure);
        fflush(stderr);
        return false;
    }
    InstallActivationHandler();
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            fprintf(stderr, "ERROR: the single-instance lock cannot be taken (%s); not running unguarded\n",
                    strerror(errno));
            fflush(stderr);
        }
        close(fd);
        return false;
    }
    char pid[32];
    const int length = snprintf(pid, sizeof pid, "%d\n", int(getpid()));
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid, size_t(length), 0) != length) {
        // The id only serves activation requests; the lock itself holds.
    }
    g_lockFd = fd;
    return true;
}

void HOST_ReleaseInstanceLock() {
    if (g_lockFd < 0) return;
    if (ftruncate(g_lockFd, 0) != 0) {
        // A stale id is harmless: requests go only to the lock's holder.
    }
    close(g_lockFd);
    g_lockFd = -1;
}

bool HOST_ActivateInstanceLockOwner(const char* name) {
    const int fd = OpenLock(name, nullptr, 0);
    if (fd < 0) return false;
    struct stat info;
    const bool held = IsLocked(fd) && fstat(fd, &info) == 0;
    const long pid = held ? ReadOwner(fd) : 0;
    close(fd);
    if (pid == 0 || pid == long(getpid())) return false;
    // Only the process that holds the lock, and only when it is this program.
    if (!IsThisProgram(pid) || !HoldsLock(pid, info.st_ino)) return false;
    return kill(pid_t(pid), SIGUSR1) == 0;
}

bool HOST_TakeActivationRequest() {
    return g_activationRequested.exchange(false);
}

#include "platform/host/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

namespace {

int g_lockFd = -1;
std::atomic<bool> g_activationRequested;

void OnActivationRequest(int) {
    g_activationRequested.store(true);
}

bool LockPath(const char* name, char* out, size_t size) {
    const char* folder = getenv("XDG_RUNTIME_DIR");
    if (!folder || !*folder) folder = "/tmp";
    const int written = snprintf(out, size, "%s/%s-%u.lock", folder, name, unsigned(getuid()));
    return written > 0 && size_t(written) < size;
}

int OpenLock(const char* name) {
    char path[512];
    if (!LockPath(name, path, sizeof path)) return -1;
    return open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

bool HOST_IsInstanceLockHeld(const char* name) {
    const int fd = OpenLock(name);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);  // also drops the lock when this test took it
    return held;
}

bool HOST_AcquireInstanceLock(const char* name) {
    if (g_lockFd >= 0) return true;
    const int fd = OpenLock(name);
    if (fd < 0) return true;  // no place for a lock file: nothing to guard with
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // A second instance signals the id as soon as it reads it; by default
    // the signal would end this process.
    struct sigaction action {};
    action.sa_handler = OnActivationRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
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
    // The handler stays: a request from an instance that read the id before
    // it was cleared may still arrive.
    ftruncate(g_lockFd, 0);
    close(g_lockFd);
    g_lockFd = -1;
}

bool HOST_ActivateInstanceLockOwner(const char* name) {
    const int fd = OpenLock(name);
    if (fd < 0) return false;
    char text[32] = {};
    const ssize_t length = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (length <= 0) return false;
    const long pid = strtol(text, nullptr, 10);
    if (pid <= 0 || pid == long(getpid())) return false;
    return kill(pid_t(pid), SIGUSR1) == 0;
}

bool HOST_TakeActivationRequest() {
    return g_activationRequested.exchange(false);
}

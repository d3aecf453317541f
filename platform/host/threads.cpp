#include "platform/host/host.h"
#include "platform/host/low_memory.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The game keeps addresses in 32-bit slots, its stack included.
#if defined(HALCYRA_ASAN)
constexpr size_t kGameStackSize = 64u << 20;  // sanitizer frames are larger
#else
constexpr size_t kGameStackSize = 16u << 20;
#endif
constexpr size_t kGuardSize = 4096;
// Files, the archive's parts, the instance lock, the display's and the sound
// server's sockets, the graphics driver, pads and the libraries opened while
// they start, with room to spare.
constexpr rlim_t kOpenFilesNeeded = 64;

pthread_t g_processThread;
bool g_processThreadKnown;
pthread_t g_gameThread;
uintptr_t g_gameStackBase;  // the lowest byte of the game thread's stack
volatile bool g_gameThreadRunning;

struct GameThreadStart {
    int (*fn)(void*);
    void* argument;
    int result;
};

void* GameThreadEntry(void* p) {
    GameThreadStart* start = static_cast<GameThreadStart*>(p);
    start->result = start->fn(start->argument);
    // SDL frees its per-thread data (the error text) only for threads it
    // started itself.
    SDL_TLSCleanup();
    return nullptr;
}

void SuspendHandler(int) {
    for (;;) pause();
}

}  // namespace

bool HOST_PrepareProcess(char* why, size_t size) {
    signal(SIGPIPE, SIG_IGN);
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= kOpenFilesNeeded) return true;
    if (files.rlim_max == RLIM_INFINITY || files.rlim_max >= kOpenFilesNeeded) {
        files.rlim_cur = kOpenFilesNeeded;
        if (setrlimit(RLIMIT_NOFILE, &files) == 0) return true;
    }
    snprintf(why, size,
             "The system lets the game open only %llu files at a time; it needs %llu. Raise the limit (ulimit -n) "
             "and start it again.",
             static_cast<unsigned long long>(files.rlim_cur), static_cast<unsigned long long>(kOpenFilesNeeded));
    return false;
}

bool HOST_IsGameThread() {
    return g_gameThreadRunning && pthread_equal(pthread_self(), g_gameThread);
}

bool HOST_GameStackHolds(const void* address, size_t size) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return g_gameStackBase && at >= g_gameStackBase && size <= kGameStackSize &&
           at - g_gameStackBase <= kGameStackSize - size;
}

bool HOST_IsAllocatorThread() {
    // The first caller is the process's own thread running static
    // initialisers, before any other thread exists.
    if (!g_processThreadKnown) {
        g_processThread = pthread_self();
        g_processThreadKnown = true;
    }
    const pthread_t self = pthread_self();
    return pthread_equal(self, g_processThread) || (g_gameThreadRunning && pthread_equal(self, g_gameThread));
}

int HOST_RunGameThread(int (*fn)(void*), void* argument) {
    HOST_IsAllocatorThread();  // the calling thread is the process's own
    // Thread stacks are scanned by the leak checker as they are used; the
    // stack is not registered as a region to scan whole.
    char* stack = static_cast<char*>(HOST_ReserveLowPages(kGameStackSize + kGuardSize));
    if (!stack || !HOST_Commit(stack + kGuardSize, kGameStackSize)) {
        HOST_DebugOutput("Unable to reserve the game thread's stack below 4 GB.\n");
        return -1;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack + kGuardSize, kGameStackSize);
    g_gameStackBase = reinterpret_cast<uintptr_t>(stack + kGuardSize);
    GameThreadStart start{fn, argument, 0};
    g_gameThreadRunning = true;
    if (pthread_create(&g_gameThread, &attr, GameThreadEntry, &start) != 0) {
        g_gameThreadRunning = false;
        pthread_attr_destroy(&attr);
        HOST_DebugOutput("Unable to start the game thread.\n");
        return -1;
    }
    pthread_attr_destroy(&attr);
    pthread_join(g_gameThread, nullptr);
    g_gameThreadRunning = false;
    // The stack stays mapped: exit handlers may still read objects it held.
    return start.result;
}

void HOST_SuspendGameThread() {
    if (!g_gameThreadRunning || pthread_equal(pthread_self(), g_gameThread)) return;
    struct sigaction action {};
    action.sa_handler = SuspendHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);
    pthread_kill(g_gameThread, SIGUSR2);
}

void HOST_ExitProcess(int code) {
    exit(code);
}

void HOST_TerminateProcess(int code) {
    _exit(code);
}

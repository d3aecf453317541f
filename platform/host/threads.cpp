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

#include <atomic>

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
std::atomic<bool> g_gameThreadDone;

// Quits: whether the time limit holds, the code the process then ends with,
// when the first quit was asked for (monotonic nanoseconds, 0 none), a
// signal not yet reported, and whole-file writes under way.
bool g_quitsCaught;
int g_quitExitCode;
std::atomic<uint64_t> g_quitAskedAt;
std::atomic<bool> g_quitSignalPending;
std::atomic<int32_t> g_wholeFileWrites;
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler sets them");
// How often the waiting thread looks, and how long a write under way may
// still take once the time is up.
constexpr uint32_t kQuitPollUs = 20000;
constexpr uint64_t kWriteGraceNs = 800000000u;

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
    g_gameThreadDone.store(true);
    return nullptr;
}

void NoteQuitAt(uint64_t now) {
    uint64_t none = 0;
    g_quitAskedAt.compare_exchange_strong(none, now);
}

// Only what a signal handler may do: atomics and the clock.
void QuitSignalHandler(int) {
    g_quitSignalPending.store(true);
    NoteQuitAt(HOST_MonotonicNanoseconds());
}

bool QuitTimeIsUp() {
    const uint64_t asked = g_quitAskedAt.load();
    return asked && HOST_MonotonicNanoseconds() - asked >= uint64_t(kHostQuitGraceMs) * 1000000u;
}

// The game thread is left where it stands: a whole-file write under way
// finishes first (its file is then whole, and its temporary gone), and
// nothing else of the game runs again.
[[noreturn]] void EndAfterQuit() {
    const uint64_t since = HOST_MonotonicNanoseconds();
    while (g_wholeFileWrites.load() > 0 && HOST_MonotonicNanoseconds() - since < kWriteGraceNs)
        HOST_SleepMicroseconds(kQuitPollUs / 2);
    char line[160];
    const int length = snprintf(line, sizeof line,
                                "Shell: the game did not come back within %u s of the request to quit; it ends now\n",
                                kHostQuitGraceMs / 1000);
    if (length > 0 && write(STDERR_FILENO, line, size_t(length)) < 0) {
        // Nothing more to do about a closed standard error.
    }
    _exit(g_quitExitCode);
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
    while (!g_gameThreadDone.load()) {
        if (g_quitsCaught && QuitTimeIsUp()) EndAfterQuit();
        HOST_SleepMicroseconds(kQuitPollUs);
    }
    pthread_join(g_gameThread, nullptr);
    g_gameThreadRunning = false;
    g_gameThreadDone.store(false);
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

void HOST_CatchQuitSignals(int exitCode) {
    g_quitExitCode = exitCode;
    g_quitsCaught = true;
    // SDL's own handlers would turn the signals into its quit event only
    // once its events run, and not say when the request came.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = QuitSignalHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool HOST_TakeQuitSignal() {
    return g_quitSignalPending.exchange(false);
}

void HOST_NoteQuitRequest() {
    if (g_quitsCaught) NoteQuitAt(HOST_MonotonicNanoseconds());
}

void HOST_BeginWholeFileWrite() {
    g_wholeFileWrites.fetch_add(1);
}

void HOST_EndWholeFileWrite() {
    g_wholeFileWrites.fetch_sub(1);
}

void HOST_ExitProcess(int code) {
    exit(code);
}

void HOST_TerminateProcess(int code) {
    _exit(code);
}

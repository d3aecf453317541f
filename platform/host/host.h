#pragma once
#include <cstddef>
#include <cstdint>

// The Linux side of the platform: the only interface through which the game
// reaches the operating system. Game code includes this, never POSIX or SDL.

// --- Low virtual memory -----------------------------------------------------
// Reserves address space with no access below the limit that every 32-bit slot
// (and the sanitizer's shadow layout) allows. Returns null on failure.
void* HOST_ReserveLow(size_t size);
// Makes pages read-write; false when the system refuses.
bool HOST_Commit(void* address, size_t size);
// Asks for large pages under a committed range, where the system offers them
// on request (transparent huge pages in madvise mode): one fault then fills
// 2 MB instead of 4 KB. Nothing where it does not.
void HOST_PreferLargePages(void* address, size_t size);
constexpr size_t kHostLargePageSize = 2u << 20;
// Gives the pages' memory back and makes them inaccessible again.
void HOST_Decommit(void* address, size_t size);
void HOST_Release(void* address, size_t size);
// True while the whole range lies below 4 GB (below the sanitizer's shadow in
// sanitizer builds).
bool HOST_IsLowAddress(const void* address, size_t size);
// The first address that is no longer low.
uint64_t HOST_LowLimit();

// --- Memory level code may use ------------------------------------------------
// A map of the 32-bit address space: which bytes the game gave level code to
// read or write. One entry per 4 KB page holds the access of a page that is
// wholly granted (read, or read and write) or 0; a page shared between
// granted and other bytes (or between read-only and writable fields) holds a
// multiple of 4 and is decided byte by byte. Decommitting or releasing pages
// takes them out of the map.
constexpr uint32_t kHostGuestPageShift = 12;
constexpr uint8_t HOST_GUEST_READ = 1;
constexpr uint8_t HOST_GUEST_WRITE = 2;
// Read only outside the host layer.
extern uint16_t g_hostGuestPages[1u << (32 - kHostGuestPageShift)];
// A page decided byte by byte (map value 4 * (k + 1) names record k): one
// bit per byte for each access. Read only outside the host layer.
struct HostGuestSharedPage {
    bool used;
    uint64_t read[(1u << kHostGuestPageShift) / 64];
    uint64_t write[(1u << kHostGuestPageShift) / 64];
};
extern HostGuestSharedPage* g_hostGuestShared[0xFFFFu / 4];
// Grants exactly [address, address + size) with access (HOST_GUEST_READ,
// with HOST_GUEST_WRITE or not); 0 takes it away. Only low memory above the
// first 64 KB can be granted.
void HOST_SetGuestAccess(const void* address, size_t size, uint8_t access);
// True when every byte of the range has the access asked for.
bool HOST_HasGuestAccess(uint32_t address, uint32_t size, uint8_t access);

// --- Time ------------------------------------------------------------------
uint64_t HOST_MonotonicNanoseconds();
void HOST_SleepMicroseconds(uint32_t microseconds);

// --- Diagnostics and messages -------------------------------------------------
// Debugger output: one plain text, written to standard error as it stands.
void HOST_DebugOutput(const char* text);
// Debugger output for reports that come many to a frame: kept, and written
// with the others of the frame in one go when the frame ends
// (HOST_FlushDebugOutput), before any other output, or at exit.
void HOST_DebugOutputAtFrameEnd(const char* text);
void HOST_FlushDebugOutput();
// True when a display can show message boxes (and the host was not told to
// stay headless with HALCYRA_HEADLESS=1).
bool HOST_HasDisplay();

enum HostMessageIcon { HOST_ICON_ERROR, HOST_ICON_WARNING, HOST_ICON_INFORMATION };
struct HostButton {
    int id;
    const char* text;
};
// Shows a modal message box and returns the id of the button pressed; without
// a display the text goes to standard error and the first button's id is
// returned.
int HOST_MessageBox(const char* caption, const char* text, HostMessageIcon icon, const HostButton* buttons,
                    int buttonCount);

// --- Threads and the process --------------------------------------------------
// Readies the process for the game, before anything else runs: a write to a
// closed pipe or socket (standard error piped into a program that has ended)
// fails and is dropped instead of ending the process, and a limit of open
// files below what the game needs is raised as far as the system allows.
// False, with the reason in why, when it cannot be raised far enough.
bool HOST_PrepareProcess(char* why, size_t size);
// Runs fn on the game thread, whose stack lies in low memory, and waits for
// it; returns what fn returned. Once a quit has been asked for (see
// HOST_CatchQuitSignals) it waits kHostQuitGraceMs at most.
int HOST_RunGameThread(int (*fn)(void*), void* argument);
bool HOST_IsGameThread();
// Whether every byte of the range lies on the game thread's stack.
bool HOST_GameStackHolds(const void* address, size_t size);
// True on the threads that may use the game's allocator: the process's first
// thread and the game thread. Library threads get their memory elsewhere.
bool HOST_IsAllocatorThread();
// Stops the game thread where it stands (used by a fatal error raised on
// another thread); it never runs again.
void HOST_SuspendGameThread();
// Ends the process normally: exit handlers run.
[[noreturn]] void HOST_ExitProcess(int code);
// Ends the process at once: no exit handlers.
[[noreturn]] void HOST_TerminateProcess(int code);

// --- Quitting -------------------------------------------------------------------
// From now on SIGINT and SIGTERM ask the game to quit: the next
// HOST_PollEvent reports HOST_EVENT_QUIT. Once a quit has been asked for (a
// signal, or the game taking one, HOST_NoteQuitRequest), a game thread that
// has not come back kHostQuitGraceMs later, whatever holds it (a frame the
// graphics driver never finishes), is left behind: the process ends at once
// with exitCode, the code the game ends a quit with, after any whole-file
// write under way has finished. The game's own program calls this first
// thing; without it quits set no time limit.
void HOST_CatchQuitSignals(int exitCode);
constexpr uint32_t kHostQuitGraceMs = 4000;
// True once for each quit signal that came.
bool HOST_TakeQuitSignal();
// The game has taken a quit (from its window, its menus or the frame limit):
// its thread has kHostQuitGraceMs to come back.
void HOST_NoteQuitRequest();
// Around the writing of a file that replaces another whole (a temporary
// renamed over it): a process ended for a quit waits for it to finish.
void HOST_BeginWholeFileWrite();
void HOST_EndWholeFileWrite();
struct HostWholeFileWrite {
    HostWholeFileWrite() { HOST_BeginWholeFileWrite(); }
    ~HostWholeFileWrite() { HOST_EndWholeFileWrite(); }
    HostWholeFileWrite(const HostWholeFileWrite&) = delete;
    HostWholeFileWrite& operator=(const HostWholeFileWrite&) = delete;
};

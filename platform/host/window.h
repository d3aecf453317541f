#pragma once
#include <cstdint>

// The game's window, its events, the system cursor and the displays, over
// SDL2. A window is an opaque handle; every call accepts null and then does
// nothing (queries answer false or zero).
//
// Without a display (HOST_HasDisplay false: no DISPLAY or WAYLAND_DISPLAY, or
// HALCYRA_HEADLESS=1) SDL's offscreen video driver stands in, and its dummy
// driver where that fails, so windows and events work with nothing to show
// them on.

struct HostRect {
    int32_t left, top, right, bottom;
};

enum HostEventType : uint8_t {
    HOST_EVENT_NONE,
    HOST_EVENT_QUIT,   // the process was asked to end (SIGINT, SIGTERM)
    HOST_EVENT_CLOSE,  // the window's close button or the window manager
    HOST_EVENT_KEY_DOWN,
    HOST_EVENT_KEY_UP,
    HOST_EVENT_TEXT,  // typed text
    HOST_EVENT_MOUSE_MOVE,
    HOST_EVENT_MOUSE_BUTTON_DOWN,
    HOST_EVENT_MOUSE_BUTTON_UP,
    HOST_EVENT_MOUSE_WHEEL,
    HOST_EVENT_FOCUS_GAINED,  // the window became active: it has the focus and is not minimised
    HOST_EVENT_FOCUS_LOST,    // the window lost the focus or was minimised
};

// The keys the window code itself reacts to; the controllers read the
// keyboard on their own. Return stands for both Enter keys.
enum HostKey : int32_t { HOST_KEY_OTHER, HOST_KEY_ESCAPE, HOST_KEY_F4, HOST_KEY_BACKSPACE, HOST_KEY_RETURN };

enum HostMouseButton : int32_t { HOST_MOUSE_LEFT, HOST_MOUSE_RIGHT, HOST_MOUSE_MIDDLE, HOST_MOUSE_OTHER };

struct HostEvent {
    HostEventType type;
    // Keys: an Alt key is held. Text: the left Alt key was held when it was
    // typed (the right one is AltGr on many layouts and composes characters).
    bool alt;
    HostKey key;
    HostMouseButton button;
    int32_t x, y;        // mouse position in the window's client area
    int32_t wheelDelta;  // 120 per notch, positive away from the user
    char text[32];       // zero-terminated UTF-8
};

// Creates a borderless window that stays on top, covers the rectangle (screen
// coordinates) and is shown maximized. The window class names the program to
// the window manager (X11 WM_CLASS, Wayland app id). Starts SDL's video on
// first use. Null on failure, with SDL's reason on the debugger output.
void* HOST_CreateWindow(const char* title, const char* windowClass, const HostRect& rect);
// True when a window was destroyed.
bool HOST_DestroyWindow(void* window);
void HOST_HideWindow(void* window);
// False from the event that took the window's focus or minimised it, as
// HOST_PollEvent passed it on, until the one that made it active again;
// true for null.
bool HOST_IsWindowActive(void* window);
// Brings the window to the front and gives it the focus where the window
// system lets a program do so.
void HOST_RaiseWindow(void* window);
// The window's title, UTF-8; reading it gives "" without a window.
void HOST_SetWindowTitle(void* window, const char* title);
void HOST_GetWindowTitle(void* window, char* out, uint32_t outSize);
// Size of the window's client area; zero without a window.
void HOST_GetClientSize(void* window, int32_t* width, int32_t* height);

// Takes the next event of the window (events of other windows and of other
// subsystems are dropped, after the system input has seen them: keys, mouse,
// joysticks and their arrival and removal); false when none is waiting.
bool HOST_PollEvent(void* window, HostEvent* event);

// --- System cursor ------------------------------------------------------------
void HOST_ShowCursor(bool show);
// Keeps the pointer inside the window's client area, or lets it go.
void HOST_ClipCursor(void* window, bool clip);
// Moves the pointer to a client position; the window receives the move as an
// event like any other.
void HOST_WarpCursor(void* window, int32_t x, int32_t y);
// Moves the pointer to a screen position where the window system allows it.
void HOST_WarpCursorGlobal(int32_t x, int32_t y);
// The pointer's client position; false when the pointer is not over the window.
bool HOST_GetCursorInWindow(void* window, int32_t* x, int32_t* y);

// --- Host settings ----------------------------------------------------------------
// HALCYRA_FRAMES=N: the message pump reports the quit message after N pumps, so
// the game runs N frames (headless runs, smoke tests) and then ends as if the
// user had quit. -1 when unset or not a whole number of 0 or more.
int64_t HOST_GetFrameLimit();

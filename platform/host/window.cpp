/*
 * Runs the game's window on SDL: it starts and stops video, creates and steers the window, and
 * turns SDL's events into HostEvents. Polling first takes a caught quit signal, then drains SDL's
 * queue, passing each event to the input side before translating it, until one means something to
 * the game. Two things are remembered between events: the left Alt state, for text events, and the
 * reasons a window is inactive, stored on the window itself. Each created window holds one count
 * on the video subsystem, which destroying it gives back.
 */
#include "platform/host/window.h"

#include <SDL2/SDL.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/host/host.h"
#include "platform/host/input_events.h"
#include "platform/host/video.h"

namespace {

// Text events carry no modifiers; the left Alt state of the key events
// before them in the queue is theirs.
bool s_leftAltHeld;

void ReportSdlError(const char* what) {
    char line[512];
    snprintf(line, sizeof line, "%s: %s\n", what, SDL_GetError());
    HOST_DebugOutput(line);
}

// The hint steers the initialisation that follows; SDL tries a comma-separated list in order.
bool InitVideoWithDriver(const char* driver) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// A display server started just before the game may not take connections
// yet: it is asked again for a second.
constexpr int kDisplayAttempts = 10;
// Ten attempts with a pause before each but the first make 9 x 100 ms, plus the time the attempts
// take.
constexpr uint32_t kDisplayRetryUs = 100000;

// With a display named only its own drivers serve: SDL's offscreen stand-in
// would offer a display of its own, with nothing to show on it.
bool StartDisplayVideo() {
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* x11 = getenv("DISPLAY");
    // With both variables set, X11 remains as the fallback when Wayland fails. An empty variable
    // counts as unset.
    const char* drivers = wayland && *wayland ? (x11 && *x11 ? "wayland,x11" : "wayland") : "x11";
    for (int attempt = 0; attempt < kDisplayAttempts; ++attempt) {
        if (attempt) HOST_SleepMicroseconds(kDisplayRetryUs);
        if (InitVideoWithDriver(drivers)) return true;
    }
    return false;
}

void ReportUnreachableDisplay() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    char line[512];
    // With both set the text reads like "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0"; the comma appears
    // only then.
    snprintf(line, sizeof line, "Unable to reach the display %s%s%s%s%s: no window system answers there\n",
             x11 && *x11 ? "DISPLAY=" : "", x11 && *x11 ? x11 : "", x11 && *x11 && wayland && *wayland ? ", " : "",
             wayland && *wayland ? "WAYLAND_DISPLAY=" : "", wayland && *wayland ? wayland : "");
    HOST_DebugOutput(line);
}

}  // namespace

bool HOST_StartVideo() {
    // SDL counts subsystem starts, so this only raises the count and keeps the driver already
    // running.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Closing the window is a request the game answers itself, never a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (HOST_HasDisplay()) {
        if (StartDisplayVideo()) return true;
        ReportUnreachableDisplay();
        return false;
    }
    // The dummy driver is tried only after offscreen has failed; it gives a window and events but
    // no picture.
    if (InitVideoWithDriver("offscreen") || InitVideoWithDriver("dummy")) return true;
    ReportSdlError("Unable to start the video subsystem");
    return false;
}

void HOST_StopVideo() {
    // Lowers the count by one; video really ends when the last start has been matched.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// The handles given to the game are SDL_Window pointers with their type hidden, so only a pointer
// from HOST_CreateWindow may come back here.
SDL_Window* AsWindow(void* window) {
    return static_cast<SDL_Window*>(window);
}

// Works on keycodes, which follow the keyboard layout, not on key positions. Both Enter keys
// become one.
HostKey TranslateKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
            return HOST_KEY_ESCAPE;
        case SDLK_F4:
            return HOST_KEY_F4;
        case SDLK_BACKSPACE:
            return HOST_KEY_BACKSPACE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return HOST_KEY_RETURN;
        default:
            return HOST_KEY_OTHER;
    }
}

HostMouseButton TranslateButton(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return HOST_MOUSE_LEFT;
        case SDL_BUTTON_RIGHT:
            return HOST_MOUSE_RIGHT;
        case SDL_BUTTON_MIDDLE:
            return HOST_MOUSE_MIDDLE;
        default:
            return HOST_MOUSE_OTHER;
    }
}

// Why a window is inactive: bits kept as the window's data, none while it is
// active. Windows start active.
constexpr char kInactiveKey[] = "halcyra.inactive";
// The two reasons overlap, so each has its own bit, and the window is active again only when both
// are gone.
constexpr uintptr_t kNoFocus = 0x1;
constexpr uintptr_t kMinimised = 0x2;

uintptr_t InactiveBits(SDL_Window* window) {
    // The bits are stored as the pointer value itself and never dereferenced. A window without
    // data yields null, thus 0, which is why a new window counts as active.
    return reinterpret_cast<uintptr_t>(SDL_GetWindowData(window, kInactiveKey));
}

// Focus and minimising in one activity: the event says when it changes.
bool ActivityEvent(const SDL_WindowEvent& e, HostEvent* out) {
    SDL_Window* window = SDL_GetWindowFromID(e.windowID);
    // The event may outlive its window in the queue; there is then nowhere to keep the bits.
    if (!window) return false;
    const uintptr_t before = InactiveBits(window);
    uintptr_t bits = before;
    if (e.event == SDL_WINDOWEVENT_FOCUS_LOST) bits |= kNoFocus;
    if (e.event == SDL_WINDOWEVENT_FOCUS_GAINED) bits &= ~kNoFocus;
    if (e.event == SDL_WINDOWEVENT_MINIMIZED) bits |= kMinimised;
    if (e.event == SDL_WINDOWEVENT_RESTORED || e.event == SDL_WINDOWEVENT_MAXIMIZED) bits &= ~kMinimised;
    // Stored even when no event results, since the next change is judged against it.
    SDL_SetWindowData(window, kInactiveKey, reinterpret_cast<void*>(bits));
    // Only a step between zero and nonzero is reported. Minimising (0 to 2) reports a loss, losing
    // focus after it (2 to 3) nothing, restoring (3 to 1) nothing, and regaining focus (1 to 0) a
    // gain.
    if ((before == 0) == (bits == 0)) return false;
    out->type = bits == 0 ? HOST_EVENT_FOCUS_GAINED : HOST_EVENT_FOCUS_LOST;
    return true;
}

// Window ids start at 1; events of no window (no focus) are nobody's.
bool IsOurs(uint32_t eventWindowId, uint32_t windowId) {
    return windowId != 0 && eventWindowId == windowId;
}

// False for events the game does not take from the window.
bool Translate(const SDL_Event& e, uint32_t windowId, HostEvent* out) {
    *out = HostEvent{};
    switch (e.type) {
        // Quit belongs to no window, so it passes without the window check.
        case SDL_QUIT:
            out->type = HOST_EVENT_QUIT;
            return true;
        case SDL_WINDOWEVENT:
            if (!IsOurs(e.window.windowID, windowId)) return false;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    out->type = HOST_EVENT_CLOSE;
                    return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    return ActivityEvent(e.window, out);
                default:
                    return false;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Recorded before the window check, so the state stays current even when the key event
            // itself is dropped.
            s_leftAltHeld = (e.key.keysym.mod & KMOD_LALT) != 0;
            if (!IsOurs(e.key.windowID, windowId)) return false;
            out->type = e.type == SDL_KEYDOWN ? HOST_EVENT_KEY_DOWN : HOST_EVENT_KEY_UP;
            out->key = TranslateKey(e.key.keysym.sym);
            // Either Alt key counts here, whereas text events look at the left one alone: on many
            // layouts the right Alt is AltGr and is needed to type characters.
            out->alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            return true;
        case SDL_TEXTINPUT:
            if (!IsOurs(e.text.windowID, windowId)) return false;
            out->type = HOST_EVENT_TEXT;
            out->alt = s_leftAltHeld;
            // The copy below takes the full array, so the build must stop if the two sizes ever
            // differ.
            static_assert(sizeof out->text == sizeof e.text.text);
            memcpy(out->text, e.text.text, sizeof out->text);
            out->text[sizeof out->text - 1] = 0;
            return true;
        case SDL_MOUSEMOTION:
            if (!IsOurs(e.motion.windowID, windowId)) return false;
            out->type = HOST_EVENT_MOUSE_MOVE;
            out->x = e.motion.x;
            out->y = e.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!IsOurs(e.button.windowID, windowId)) return false;
            out->type = e.type == SDL_MOUSEBUTTONDOWN ? HOST_EVENT_MOUSE_BUTTON_DOWN : HOST_EVENT_MOUSE_BUTTON_UP;
            out->button = TranslateButton(e.button.button);
            out->x = e.button.x;
            out->y = e.button.y;
            return true;
        case SDL_MOUSEWHEEL: {
            if (!IsOurs(e.wheel.windowID, windowId)) return false;
            // Smooth wheels and touchpads report fractions of a notch.
            const float notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
            out->type = HOST_EVENT_MOUSE_WHEEL;
            // One notch is 120 units: a quarter notch gives 30, and 1.5 notches from a flipped
            // wheel give -180. A tiny movement can round to 0 and is still delivered.
            out->wheelDelta = static_cast<int32_t>(lroundf(notches * 120.0f));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// Returns null on failure with no video count left behind. The rectangle holds edges, so the width
// is right minus left.
void* HOST_CreateWindow(const char* title, const char* windowClass, const HostRect& rect) {
    // SDL reads the class when its video starts.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", windowClass, 1);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", windowClass, 1);
    if (!HOST_StartVideo()) return nullptr;
    // With a display the graphics device draws into the window through
    // OpenGL; headless it draws offscreen.
    uint32_t flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_MAXIMIZED;
    // Must match how the window will be used, because SDL takes the OpenGL flag only at creation.
    if (HOST_HasDisplay()) flags |= SDL_WINDOW_OPENGL;
    SDL_Window* window =
        SDL_CreateWindow(title, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags);
    if (!window) {
        ReportSdlError("Unable to create the window");
        // Gives back the count taken above; HOST_DestroyWindow will not run for a window that was
        // never made.
        HOST_StopVideo();
        return nullptr;
    }
    // The screen saver and display power-off stay away while the game runs.
    SDL_DisableScreenSaver();
    // An Alt held in an earlier window must not mark the first text of this one.
    s_leftAltHeld = false;
    return window;
}

bool HOST_DestroyWindow(void* window) {
    if (!window) return false;
    // The window goes before the count, since giving back the last count shuts down the video it
    // lives in.
    SDL_DestroyWindow(AsWindow(window));
    HOST_StopVideo();
    return true;
}

bool HOST_IsWindowActive(void* window) {
    // No window counts as active.
    return !window || InactiveBits(AsWindow(window)) == 0;
}

void HOST_HideWindow(void* window) {
    if (window) SDL_HideWindow(AsWindow(window));
}

void HOST_RaiseWindow(void* window) {
    if (!window) return;
    // Restoring would also undo a maximised state, so it is done only for a minimised window.
    if (SDL_GetWindowFlags(AsWindow(window)) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(AsWindow(window));
    SDL_RaiseWindow(AsWindow(window));
}

void HOST_SetWindowTitle(void* window, const char* title) {
    if (window) SDL_SetWindowTitle(AsWindow(window), title);
}

void HOST_GetWindowTitle(void* window, char* out, uint32_t outSize) {
    // With no room even for the terminating zero, nothing is written. Otherwise the title is cut
    // to fit and always terminated.
    if (outSize == 0) return;
    snprintf(out, outSize, "%s", window ? SDL_GetWindowTitle(AsWindow(window)) : "");
}

void HOST_GetClientSize(void* window, int32_t* width, int32_t* height) {
    int w = 0;
    int h = 0;
    // Without a window both results are 0, so callers that divide by them need a check.
    if (window) SDL_GetWindowSize(AsWindow(window), &w, &h);
    *width = w;
    *height = h;
}

bool HOST_PollEvent(void* window, HostEvent* event) {
    // A signal goes ahead of SDL's queue. Taking it clears it, so several signals before one poll
    // yield a single quit.
    if (HOST_TakeQuitSignal()) {
        *event = HostEvent{};
        event->type = HOST_EVENT_QUIT;
        return true;
    }
    // Window ids start at 1, so 0 makes Translate drop window, key, text and mouse events while a
    // quit still gets through.
    const uint32_t windowId = window ? SDL_GetWindowID(AsWindow(window)) : 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Comes before the translation because the input side must also see the events that
        // Translate rejects.
        HOST_InputTakeEvent(e);
        if (Translate(e, windowId, event)) return true;
    }
    // The queue is empty; event may have been cleared by a rejected translation, so its content
    // means nothing now.
    return false;
}

void HOST_ShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void HOST_ClipCursor(void* window, bool clip) {
    if (window) SDL_SetWindowMouseGrab(AsWindow(window), clip ? SDL_TRUE : SDL_FALSE);
}

void HOST_WarpCursor(void* window, int32_t x, int32_t y) {
    if (!window) return;
    // SDL reports a warp as mouse motion, so the target is noted before that motion can be queued.
    HOST_InputNoteWarp(x, y);
    SDL_WarpMouseInWindow(AsWindow(window), x, y);
}

void HOST_WarpCursorGlobal(int32_t x, int32_t y) {
    // May be called without a window, so it checks that video is running first.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

bool HOST_GetCursorInWindow(void* window, int32_t* x, int32_t* y) {
    // Outside the window the outputs stay untouched, and the caller has to look at the result.
    if (!window || SDL_GetMouseFocus() != AsWindow(window)) return false;
    int mx = 0;
    int my = 0;
    SDL_GetMouseState(&mx, &my);
    *x = mx;
    *y = my;
    return true;
}

// The number of frames from the environment, or -1 when there is no usable one: "300" gives 300
// and "0" gives 0, while "12x", "-5" and a number too large for the type give -1.
int64_t HOST_GetFrameLimit() {
    const char* text = getenv("HALCYRA_FRAMES");
    if (!text || !*text) return -1;
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so a stale error would otherwise
    // reject a good number.
    errno = 0;
    const long long frames = strtoll(text, &end, 10);
    if (errno != 0 || *end != 0 || frames < 0) return -1;
    return frames;
}

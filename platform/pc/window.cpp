#include "platform/pc/window.h"

#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/util/utf8.h"
#include "platform/host/window.h"
#include "platform/pc/char_queue.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/mouse.h"
#include "platform/pc/settings.h"
#include "render/pc/device_manager.h"
#include "ui/screens/screen_stack.h"

void* g_pcMainWindow;

namespace {

// UI screens the close request deals with.
constexpr int32_t kScreenPause = 1;
constexpr int32_t kScreenInGameMenu = 14;
constexpr int32_t kScreenQuitFrontEnd = 4701;
constexpr int32_t kScreenQuitPlay = 4702;

// Set by a close request that ends the program; the pump reports it as quit.
bool s_quitRequested;

constexpr uint16_t kEscapeChar = 27;
constexpr uint16_t kBackspaceChar = 8;
constexpr uint16_t kEnterChar = 13;
constexpr int32_t kWheelDeltaPerNotch = 120;

// A warp of the pointer comes back as a move event; that one is not the
// player's and is skipped. Also true before the first move.
bool s_skipNextMove = true;
bool s_active = true;

bool IsFullscreen() {
    return g_pcSettings.graphics.fullscreen != 0;
}

// The area the pointer lives in: the adapter in fullscreen, else the client
// area; both start at the window's client origin.
void GetMouseArea(int32_t* width, int32_t* height) {
    HostRect rect;
    if (IsFullscreen() && g_pcDeviceManager &&
        g_pcDeviceManager->GetAdapterMonitorRect(g_pcSettings.graphics.adapter, &rect)) {
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return;
    }
    HOST_GetClientSize(g_pcMainWindow, width, height);
}

void OnClose() {
    const int32_t state = g_mainLoop.state;
    // Before the main loop has entered a main state there are no menus to
    // ask whether to quit: closing the window ends the program.
    if (state == 0) {
        s_quitRequested = true;
        return;
    }
    if (state == MAINSTATE_FRONT_END || (state == MAINSTATE_PLAY && UI_IsScreenOnStack(kScreenPause))) {
        if (!UI_IsScreenOnStack(kScreenQuitFrontEnd)) UI_PushScreen(kScreenQuitFrontEnd, 0);
        return;
    }
    if (state != MAINSTATE_PLAY || UI_IsScreenOnStack(kScreenQuitPlay)) return;
    if (!UI_IsScreenOnStack(kScreenInGameMenu)) GAMELOOP_Pause(1, 1);
    UI_PushScreen(kScreenQuitPlay, 0);
}

// Alt with a key is the system's: only Alt+F4 does anything, it asks to close.
// Typed text carries no control characters: Backspace and Enter reach the
// queue as they go down (again with every repeat).
void OnKeyDown(const HostEvent& event) {
    if (event.alt) {
        if (event.key == HOST_KEY_F4) OnClose();
        return;
    }
    if (event.key == HOST_KEY_BACKSPACE) PC_PushChar(kBackspaceChar);
    if (event.key == HOST_KEY_RETURN) PC_PushChar(kEnterChar);
}

// Escape reaches the queue when it is released. With Alt held the release is
// the system's.
void OnKeyUp(const HostEvent& event) {
    if (event.key == HOST_KEY_ESCAPE && !event.alt) PC_PushChar(kEscapeChar);
}

// Text typed with the left Alt held is a system key combination, not text.
void OnText(const HostEvent& event) {
    if (event.alt) return;
    char16_t units[sizeof event.text + 1];
    UTF8_ToUtf16(units, sizeof units / sizeof units[0], event.text);
    for (const char16_t* unit = units; *unit; ++unit) PC_PushChar(*unit);
}

void OnMouseMove(int32_t x, int32_t y) {
    if (RENDER_IsDeviceLost()) return;
    if (s_skipNextMove) {
        s_skipNextMove = false;
        return;
    }
    int32_t width;
    int32_t height;
    GetMouseArea(&width, &height);
    const int32_t centreX = static_cast<int32_t>(static_cast<uint32_t>(width) / 2);
    const int32_t centreY = static_cast<int32_t>(static_cast<uint32_t>(height) / 2);
    if (INPUT_IsMouseEnabled() && !INPUT_IsCursorReleased()) {
        // The mouse drives play: the pointer stays hidden at the centre and
        // only its distance from there counts.
        HOST_ShowCursor(false);
        HOST_ClipCursor(g_pcMainWindow, true);
        const int32_t dx = x - centreX;
        const int32_t dy = y - centreY;
        if (dx == 0 && dy == 0) return;
        INPUT_MoveCursor(static_cast<float>(dx) / static_cast<float>(width),
                         static_cast<float>(dy) / static_cast<float>(height));
        s_skipNextMove = true;
        HOST_WarpCursor(g_pcMainWindow, centreX, centreY);
        return;
    }
    HOST_ShowCursor(true);
    INPUT_SetCursorPosition(static_cast<float>(x) / static_cast<float>(width),
                            static_cast<float>(y) / static_cast<float>(height));
    HOST_ClipCursor(g_pcMainWindow, false);
}

void OnMouseButton(const HostEvent& event, bool down) {
    int32_t button;
    if (event.button == HOST_MOUSE_LEFT)
        button = 0;
    else if (event.button == HOST_MOUSE_RIGHT)
        button = 1;
    else
        return;
    if (down)
        INPUT_SetMouseButtonDown(button);
    else
        INPUT_SetMouseButtonUp(button);
}

}  // namespace

void PC_CreateMainWindow() {
    HostRect rect{};
    if (g_pcDeviceManager) g_pcDeviceManager->GetAdapterMonitorRect(g_pcSettings.graphics.adapter, &rect);
    g_pcMainWindow = HOST_CreateWindow("Orvanta: Halcyra", "ORVANTA", rect);
    if (!g_pcMainWindow) return;
    s_active = true;
    s_skipNextMove = true;
    HOST_WarpCursorGlobal((rect.left + rect.right) >> 1, (rect.top + rect.bottom) >> 1);
    HOST_ClipCursor(g_pcMainWindow, true);
}

void PC_HideMainWindow() {
    HOST_HideWindow(g_pcMainWindow);
}

int32_t PC_DestroyMainWindow() {
    const bool destroyed = HOST_DestroyWindow(g_pcMainWindow);
    g_pcMainWindow = nullptr;
    s_active = true;
    return destroyed ? 1 : 0;
}

void PC_SetWindowTextUtf8(void* window, const char* text) {
    constexpr uint32_t kWindowTextUnits = 1024;
    char16_t wide[kWindowTextUnits];
    UTF8_ToUtf16(wide, kWindowTextUnits, text);
    // Each unit takes at most three bytes again.
    char utf8[kWindowTextUnits * 3];
    UTF8_FromUtf16(utf8, sizeof utf8, wide);
    HOST_SetWindowTitle(window, utf8);
}

void PC_GetDisplayModeSize(int32_t* width, int32_t* height) {
    uint32_t modeWidth, modeHeight;
    uint8_t refresh;
    RENDER_UnpackModeID(g_pcSettings.graphics.modeId, &modeWidth, &modeHeight, &refresh);
    *width = int32_t(modeWidth);
    *height = int32_t(modeHeight);
}

bool PC_TakeQuitRequest() {
    const bool requested = s_quitRequested;
    s_quitRequested = false;
    return requested;
}

void PC_WindowProc(const HostEvent& event) {
    switch (event.type) {
        case HOST_EVENT_CLOSE:
            OnClose();
            break;
        case HOST_EVENT_KEY_DOWN:
            OnKeyDown(event);
            break;
        case HOST_EVENT_KEY_UP:
            OnKeyUp(event);
            break;
        case HOST_EVENT_TEXT:
            OnText(event);
            break;
        case HOST_EVENT_MOUSE_MOVE:
            OnMouseMove(event.x, event.y);
            break;
        case HOST_EVENT_MOUSE_BUTTON_DOWN:
            OnMouseButton(event, true);
            break;
        case HOST_EVENT_MOUSE_BUTTON_UP:
            OnMouseButton(event, false);
            break;
        case HOST_EVENT_MOUSE_WHEEL:
            INPUT_AddMouseWheel(event.wheelDelta / kWheelDeltaPerNotch);
            break;
        case HOST_EVENT_FOCUS_GAINED:
            s_active = true;
            break;
        case HOST_EVENT_FOCUS_LOST:
            s_active = false;
            break;
        case HOST_EVENT_NONE:
        case HOST_EVENT_QUIT:
            break;
    }
}

bool PC_IsApplicationActive() {
    return s_active;
}

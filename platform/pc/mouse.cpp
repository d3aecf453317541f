/*
 * Keeps the mouse state of the menus between the window's events, which write it, and the menus,
 * which poll it. Presses and movement are held as flags that a read clears, so each is reported
 * once. Showing and hiding only set flags, and the draw call made each frame moves the alpha and
 * ends a fade-out. All state is file-wide and has no lock, so calls must not overlap.
 */
#include "platform/pc/mouse.h"

#include <algorithm>

#include "platform/pc/input_devices.h"
#include "render/port/picture.h"
#include "world/game_tracker.h"

namespace {

constexpr int32_t kButtonCount = 3;
constexpr int32_t kButtonDown = INPUT_MOUSE_DOWN;
constexpr int32_t kButtonPressed = INPUT_MOUSE_PRESSED;
constexpr float kCursorLimit = 0.98f;

int32_t s_buttons[kButtonCount];
int32_t s_wheel;
float s_x;
float s_y;
int32_t s_moved;
bool s_released;

bool s_shown;
bool s_hiding;
float s_alpha;
const Picture* s_picture;
bool s_pictureTried;

// The cursor fades in and out at a fifth of full per 1/30-s frame.
constexpr float kFadeStep = 0.2f;
// The picture's rectangle and where its hot spot lies in it, in fractions
// of the screen.
constexpr float kHotSpotX = 0.0075f;
constexpr float kHotSpotY = 0.014166667f;
constexpr float kCursorWidth = 0.03125f;
constexpr float kCursorHeight = 0.041666668f;
constexpr float kCursorDepth = 16.05f;

bool IsButton(int32_t button) {
    return button >= 0 && button < kButtonCount;
}

float Limit(float value) {
    return std::clamp(value, 0.0f, kCursorLimit);
}

}  // namespace

void INPUT_SetMouseButtonDown(int32_t button) {
    if (IsButton(button)) s_buttons[button] = kButtonDown | kButtonPressed;
}

void INPUT_SetMouseButtonUp(int32_t button) {
    if (IsButton(button)) s_buttons[button] = 0;
}

int32_t INPUT_ReadMouseButton(int32_t button) {
    if (!IsButton(button)) return 0;
    const int32_t state = s_buttons[button];
    // Only the pressed flag goes, so a held button reads 10 the first time and 8 afterwards.
    s_buttons[button] &= ~kButtonPressed;
    return state;
}

void INPUT_AddMouseWheel(int32_t notches) {
    s_wheel += notches;
}

int32_t INPUT_GetMouseWheel() {
    return s_wheel;
}

void INPUT_SetCursorPosition(float x, float y) {
    const float newX = Limit(x);
    const float newY = Limit(y);
    // The limited values are compared, so pushing on against an edge does not count as movement:
    // 1.0 after 0.98 changes nothing.
    if (newX != s_x || newY != s_y) s_moved = 1;
    s_x = newX;
    s_y = newY;
}

// A hidden cursor takes a relative move only as a sign of movement.
void INPUT_MoveCursor(float dx, float dy) {
    if (!s_shown) {
        s_moved = 1;
        return;
    }
    s_x += dx;
    s_y += dy;
    if (dx == 0.0f && dy == 0.0f) return;
    s_moved = 1;
    s_x = Limit(s_x);
    s_y = Limit(s_y);
}

int32_t INPUT_GetCursorPosition(float* x, float* y) {
    *x = s_x;
    *y = s_y;
    const int32_t moved = s_moved;
    s_moved = 0;
    return moved;
}

void INPUT_SetCursorReleased(bool released) {
    s_released = released;
}

bool INPUT_IsCursorReleased() {
    return s_released;
}

void INPUT_ShowCursor() {
    s_shown = true;
    s_hiding = false;
    INPUT_SetMouseButtonsEnabled(false);
}

void INPUT_HideCursor() {
    // s_shown stays set until INPUT_DrawCursor has faded the cursor out, so frames must go on
    // being drawn. The mouse buttons return to the controllers at once, without waiting for the
    // fade.
    s_hiding = true;
    INPUT_SetMouseButtonsEnabled(true);
}

bool INPUT_IsCursorShown() {
    return s_shown && !s_hiding;
}

float INPUT_GetCursorAlpha() {
    return s_alpha;
}

void INPUT_DrawCursor() {
    const float f = g_gameTracker.timeMult;
    if (s_hiding) {
        // With a time factor of 1 a full fade takes five frames, with 0.5 it takes ten. Showing
        // the cursor again during a fade-out continues from the alpha reached.
        s_alpha -= kFadeStep * f;
        if (s_alpha <= 0.0f) {
            s_alpha = 0.0f;
            s_shown = false;
            s_hiding = false;
            return;
        }
    }
    if (!s_shown) return;
    if (!s_hiding) s_alpha = std::min(s_alpha + kFadeStep * f, 1.0f);
    // Drawing a shown cursor uses up the movement flag, so a caller that wants it must ask before
    // the draw.
    s_moved = 0;
    if (!s_pictureTried) {
        // Set before the load, so that a missing picture is not looked for again every frame.
        s_pictureTried = true;
        s_picture = SKUTEX_LoadImage("cursor");
    }
    if (!s_picture) return;
    SKUTEX_DrawTexture(s_picture, s_x - kHotSpotX, s_y - kHotSpotY, kCursorWidth, kCursorHeight, kCursorDepth, 1.0f,
                       1.0f, 1.0f, s_alpha, true);
}

void INPUT_ResetCursor() {
    s_shown = s_hiding = false;
    s_released = false;
    // A movement from before the reset must not show the cursor afterwards.
    s_moved = 0;
    s_alpha = 0.0f;
    SKUTEX_FreeTexture(s_picture);
    s_picture = nullptr;
    // Lets the next draw of a shown cursor load the picture again. Position, wheel count and
    // button states outlast the reset.
    s_pictureTried = false;
}

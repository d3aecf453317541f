#include "platform/pc/mouse.h"

#include <algorithm>

namespace {

constexpr int32_t kButtonCount = 3;
constexpr int32_t kButtonDown = 8;
constexpr int32_t kButtonPressed = 2;
constexpr float kCursorLimit = 0.98f;

int32_t s_buttons[kButtonCount];
int32_t s_wheel;
float s_x;
float s_y;
int32_t s_moved;
bool s_released;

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
    if (newX != s_x || newY != s_y) s_moved = 1;
    s_x = newX;
    s_y = newY;
}

// The cursor is shown only by the menus, which are not built yet; a hidden
// cursor takes a relative move only as a sign of movement.
void INPUT_MoveCursor(float, float) {
    s_moved = 1;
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

#pragma once
#include <cstdint>

// The menus' mouse: a cursor position in fractions of the client area, two
// buttons and a wheel counter, fed by the window's mouse events.

// Button n (0 left, 1 right): down sets the state to 10 (flag 8 down, flag 2
// pressed since the last read); up sets it to 0.
void INPUT_SetMouseButtonDown(int32_t button);
void INPUT_SetMouseButtonUp(int32_t button);
// Bits of a mouse button's state.
constexpr int32_t INPUT_MOUSE_PRESSED = 2;  // pressed since the last read
constexpr int32_t INPUT_MOUSE_DOWN = 8;

// Returns the button's state and clears its pressed flag.
int32_t INPUT_ReadMouseButton(int32_t button);

void INPUT_AddMouseWheel(int32_t notches);
int32_t INPUT_GetMouseWheel();

// Absolute position; each coordinate is kept within 0 to 0.98.
void INPUT_SetCursorPosition(float x, float y);
// Relative move in fractions of the client area.
void INPUT_MoveCursor(float dx, float dy);
// Gives the position and returns whether it moved since the last call.
int32_t INPUT_GetCursorPosition(float* x, float* y);

// While set, the window leaves the system pointer free even when the mouse
// drives play.
void INPUT_SetCursorReleased(bool released);
bool INPUT_IsCursorReleased();

// The in-game cursor of the menus. While it is shown the mouse buttons are
// withheld from the controllers; hiding fades it out first.
void INPUT_ShowCursor();
void INPUT_HideCursor();
bool INPUT_IsCursorShown();
float INPUT_GetCursorAlpha();
// Once per drawn frame: the fade, then the picture "cursor" (loaded on first
// use; without it nothing is drawn) at the cursor's position.
void INPUT_DrawCursor();
// Hides the cursor at once, forgets its picture and holds the pointer for
// play again.
void INPUT_ResetCursor();

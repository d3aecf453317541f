#pragma once
#include <cstdint>

// The menus' navigation codes, read once per frame by each caller from
// controller 0's input actions and the mouse.
enum MenuNavCode : int32_t {
    NAV_NONE = 0,
    NAV_UP = 1,
    NAV_DOWN = 2,
    NAV_LEFT = 3,
    NAV_RIGHT = 4,
    NAV_ACCEPT = 5,
    NAV_ALTERNATE = 6,
    NAV_BACK = 7,
    NAV_START = 8,
    NAV_EXTRA = 9,
    NAV_DELETE = 10,
};

// Input actions of controller 0 that make the codes.
enum MenuNavAction : int32_t {
    NAVACTION_UP = 47,
    NAVACTION_DOWN = 48,
    NAVACTION_LEFT = 49,
    NAVACTION_RIGHT = 50,
    NAVACTION_ACCEPT = 54,
    NAVACTION_ALTERNATE = 55,
    NAVACTION_BACK = 58,
    NAVACTION_START = 59,
    NAVACTION_EXTRA = 63,
    NAVACTION_DELETE = 64,
};

// This frame's code: the first pressed of up, down, left, right, alternate,
// accept (outside the front end also start), back, delete and extra; else a
// click of mouse button 1 (back), then the left, right and middle arrow
// clicks; in the front end start gives NAV_START when nothing else applies.
// Reading takes the mouse button's press and the arrow clicks. A code from
// the pad or keyboard, with no middle-arrow click, starts hiding the cursor.
int32_t MENU_GetNavCode();

#pragma once
#include <cstdint>

struct UIDynamicList;

// What a dynamic list does for the mouse: a row it drew is under the cursor
// (the row takes the focus, a click confirms it), and its scroll bar's thumb
// is dragged to a fraction (0 top, 1 bottom) of its travel.
void MENU_ListMouseRow(UIDynamicList* list, void* row, bool clicked);
void MENU_ListMouseScroll(UIDynamicList* list, float fraction);

// The whole part of a place a dragged thumb picks (rows or lines from the
// top), limited to 0 to last while still a float: a thin bar makes the
// place huge, and a place that is not a number counts as 0.
int32_t MENU_ThumbPlace(float place, int32_t last);

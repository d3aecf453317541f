#pragma once

struct UIDynamicList;

// What a dynamic list does for the mouse: a row it drew is under the cursor
// (the row takes the focus, a click confirms it), and its scroll bar's thumb
// is dragged to a fraction (0 top, 1 bottom) of its travel.
void MENU_ListMouseRow(UIDynamicList* list, void* row, bool clicked);
void MENU_ListMouseScroll(UIDynamicList* list, float fraction);

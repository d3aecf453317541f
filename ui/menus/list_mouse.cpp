#include "ui/menus/list_mouse.h"

// The dynamic lists do not answer the mouse yet.
void MENU_ListMouseRow(UIDynamicList*, void*, bool) {}

void MENU_ListMouseScroll(UIDynamicList*, float) {}

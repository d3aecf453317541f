#include "ui/menus/mouse_support.h"

void UI_HandleMouse() {}

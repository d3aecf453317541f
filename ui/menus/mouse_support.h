#pragma once

// The menus' mouse: clicks in the hit regions the last draw recorded move
// the focus and press items. The regions are recorded already; acting on
// them comes with the menus' mouse support, so for now a frame's mouse
// handling does nothing.
void UI_HandleMouse();

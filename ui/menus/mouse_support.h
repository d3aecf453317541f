#pragma once

// The menus' mouse, once a frame after the update: over the hit regions the
// last draw recorded, hovering focuses items (without the highlight's
// slide), a click confirms them, dragging moves bars and scroll bars, and
// clicks in the arrow regions become navigation codes. The cursor hides on
// screens without a page and shows again when the mouse moves. While a
// screen with a page is on top the system pointer is left free, so that the
// cursor follows it; otherwise the mouse is held for play.
void UI_HandleMouse();

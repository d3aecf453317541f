#pragma once
#include <cstdint>

struct MainLoopState;

// The menu logic as the main loop, the tick and start-up use it.

// Runs the front-end menus and sets the main loop's next state.
void MENU_RunFrontEnd(MainLoopState* loop);
// Chooses the title screen's backdrop for a chapter (0 to 4).
void MENU_SelectTitleBackdrop(int32_t chapter);
int32_t MENU_GetTitleBackdrop();
// Starts showing the chosen backdrop; until the change has finished the
// backdrop is not ready. The backdrops' units come with the title screen:
// until then a change finishes at once, unless a test holds it.
void MENU_ApplyTitleBackdrop();
bool MENU_IsBackdropReady();
void MENU_HoldBackdropChange(bool hold);
// Reloads the title backdrop's object. The backdrop's units come with the
// title screen: until then there is nothing to reload.
void MENU_ReloadTitleBackdrop();

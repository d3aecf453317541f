#pragma once
#include <cstdint>

struct MainLoopState;

// The menu logic as the main loop, the tick and start-up use it.

// Runs the front-end menus and sets the main loop's next state.
void MENU_RunFrontEnd(MainLoopState* loop);
// Selects the attached game controller whose identity text equals the
// "Gamepad" setting (with or without the leading zeros of its last six
// bytes, any case); when none does, no pad is used and the setting becomes
// "Disabled". UI text slot 31 shows the chosen pad's name.
void MENU_SelectGamepad();
// After a device rescan: re-selects the chosen controller, or, when it is
// gone, stores "Disabled", clears the selection, reloads the key bindings
// and rebuilds the controller lists.
void MENU_OnPadsChanged();
// The menu's list of up to 64 controller-pair labels.
void MENU_BuildControllerPairList();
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

#pragma once
#include <cstdint>

// The choice of the game controller, as the tick and start-up use it.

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

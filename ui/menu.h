#pragma once

// After a device rescan: re-selects the chosen controller, or, when it is
// gone, falls back to none and rebuilds the controller lists.
void MENU_OnPadsChanged();

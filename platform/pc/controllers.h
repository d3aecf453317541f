#pragma once
#include <cstdint>

// As many logical axes as the input manager has.
constexpr int kControllerAxisCount = 20;

// The first controller's logical device over the input manager.
class ControllerMapping {
public:
    void SetInverted(int32_t axis, bool inverted);
    bool GetInverted(int32_t axis) const;

private:
    uint8_t m_inverted[kControllerAxisCount] = {};
};

// Sets up both controllers; returns 1.
int32_t PAD_Init();
void PAD_Shutdown();
bool PAD_IsInitialised();
// Re-initialises both action maps with action table n of the general data.
void PAD_SetActionTable(int32_t scheme);
// The player's mapping; null when the controllers are not set up or the
// player has no device.
ControllerMapping* PAD_GetMapping(int32_t player);

// Key bindings of player 0's mapping in the "Input" settings key under the
// current user. Loading also refreshes the control names. Both do nothing
// without a mapping.
void PAD_LoadKeyBindings();
void PAD_SaveKeyBindings();
// Names of mouse buttons and pad controls from the localized texts.
void PAD_ApplyControlNames();
// Clears the state of every controller.
void PAD_ClearAll();

#include "player/player_menu_state.h"

#include "player/player.h"
#include "world/instance/instance_messages.h"

PlayerMenuState g_playerMenuState = {0, -1, -1, 0, 0, {}};

namespace {
constexpr uint32_t kQueryUsableWeapon = 48;
}

void PLAYER_ResetMenuState() {
    g_playerMenuState = PlayerMenuState{0, -1, -1, 0, 0, {}};
}

Instance* PLAYER_GetSlotItem(int32_t slot) {
    return slot >= 0 && slot < kPlayerEquipmentSlots ? g_playerMenuState.slotItems[slot] : nullptr;
}

bool PLAYER_IsSlotWeaponValid(int32_t slot) {
    Instance* item = PLAYER_GetSlotItem(slot);
    return item && INSTANCE_Query(item, kQueryUsableWeapon) != 0;
}

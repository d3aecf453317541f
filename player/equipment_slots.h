#pragma once
#include <cstdint>

// The player's equipment slots as the menus list them: slot n holds an item
// (its object id) or nothing (0). Until the player's inventory exists the
// slots are this table, which the tests set.
constexpr int32_t kPlayerEquipmentSlots = 40;
extern int32_t g_playerSlotItems[kPlayerEquipmentSlots];

// The item in slot n; 0 for an empty slot or one outside 0 to 39.
int32_t PLAYER_GetSlotItem(int32_t slot);

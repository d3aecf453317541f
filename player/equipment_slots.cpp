#include "player/equipment_slots.h"

int32_t g_playerSlotItems[kPlayerEquipmentSlots];

int32_t PLAYER_GetSlotItem(int32_t slot) {
    if (slot < 0 || slot >= kPlayerEquipmentSlots) return 0;
    return g_playerSlotItems[slot];
}

/*
 * Answers questions about hand slots and equipment entries from two global tables that start out
 * empty, checking each number against its table before reading.
 */
#include "player/player_hands.h"

PlayerHandObject g_playerHands[kPlayerHandSlotCount];
PlayerEquipmentEntry g_playerEquipmentEntries[kPlayerEquipmentEntryCount];

bool PLAYER_IsHandSlotHeld(int32_t slot) {
    return slot >= 0 && slot < kPlayerHandSlotCount && g_playerHands[slot].held;
}

bool PLAYER_GetHandWeaponFlags(int32_t slot, uint32_t* flags) {
    // On false the caller's flags are left untouched.
    if (!PLAYER_IsHandSlotHeld(slot) || !g_playerHands[slot].hasWeaponRecord) return false;
    *flags = g_playerHands[slot].weaponFlags;
    return true;
}

bool PLAYER_IsEquipmentEntryFull(int32_t entry) {
    if (entry < 0 || entry >= kPlayerEquipmentEntryCount) return false;
    const PlayerEquipmentEntry& e = g_playerEquipmentEntries[entry];
    // A count above the limit is full too, as is a present entry whose limit is 0.
    return e.present && e.count >= e.limit;
}

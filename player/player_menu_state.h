#pragma once
#include <cstdint>

struct Instance;

// What the menus read and set of the player beyond her data record: the
// item she holds ready, the weapon change the ring asked for, the items of
// her equipment slots, her options word and the cheat-changed mark.
constexpr uint8_t kPlayerItemReady = 0x10;
constexpr uint32_t kPlayerOptionAllWeapons = 0x80000;
constexpr int32_t kPlayerEquipmentSlots = 40;
constexpr int32_t kPlayerStateRing = 45;  // the local state the inventory ring hands an item to

struct PlayerMenuState {
    uint8_t itemFlags;
    int32_t handSlot;     // the equipment slot of the item in her hands, -1 none
    int32_t pendingSlot;  // the weapon change under way, -1 none
    uint8_t cheatChanged;
    uint32_t optionsWord;
    Instance* slotItems[kPlayerEquipmentSlots];  // null: the slot is empty
};
extern PlayerMenuState g_playerMenuState;

// Nothing held, no change pending, empty slots.
void PLAYER_ResetMenuState();
// The item in the slot answers query 48 (it is a weapon she can use); false
// for an empty slot or one outside 0 to 39.
bool PLAYER_IsSlotWeaponValid(int32_t slot);
// The item in slot n; null for an empty slot or one outside 0 to 39.
Instance* PLAYER_GetSlotItem(int32_t slot);

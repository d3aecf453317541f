#pragma once
#include <cstdint>

// The player's five hand slots as the menus and the heads-up display ask
// about them: whether a slot holds an object and, for a weapon, the flag
// word of the weapon record its object answers to query 48. Until the
// player's inventory exists these read the records below, which the tests
// set.
enum PlayerHandSlot : int32_t {
    PLAYER_HAND_0 = 0,
    PLAYER_HAND_FIRST_PAIR = 1,
    PLAYER_HAND_SECOND_PAIR = 2,
    PLAYER_HAND_SINGLE = 3,
    PLAYER_HAND_4 = 4,
};
constexpr int32_t kPlayerHandSlotCount = 5;

struct PlayerHandObject {
    bool held;
    bool hasWeaponRecord;  // the object answers query 48
    uint32_t weaponFlags;  // the record's flag word
};
extern PlayerHandObject g_playerHands[kPlayerHandSlotCount];

// False for a slot outside 0 to 4.
bool PLAYER_IsHandSlotHeld(int32_t slot);
// The flag word of the slot object's weapon record; false when the slot is
// empty or its object answers no record.
bool PLAYER_GetHandWeaponFlags(int32_t slot, uint32_t* flags);

// The equipment entries by number (83 and 84 the two pair weapons, 87 to 118
// the slots of the ammunition variables): whether the entry exists, its
// current count and its object's limit.
struct PlayerEquipmentEntry {
    bool present;
    int16_t count;
    int16_t limit;
};
constexpr int32_t kPlayerEquipmentEntryCount = 119;
extern PlayerEquipmentEntry g_playerEquipmentEntries[kPlayerEquipmentEntryCount];

// The entry exists and holds as many as its object allows; false for a
// number outside the entries.
bool PLAYER_IsEquipmentEntryFull(int32_t entry);

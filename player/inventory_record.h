#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// What the heroine carries, as saved games and level data store it: 52
// bytes, little-endian (read and written in place on this little-endian
// host). Cartridges of a pair are counted for both hands together.
struct InventoryRecord {
    uint8_t flags;         // 0: INVENTORY_*
    int8_t slot0Variant;   // 1: -1 none
    int8_t slot3Variant;   // 2: -1 no slot-3 weapon
    uint8_t selectSlot3;   // 3: not 0: the slot-3 weapon is selected
    uint8_t slot3Loaded;   // 4
    uint8_t spare5;        // 5
    int16_t slot3Reserve;  // 6: its ammunition type's (type 1 without the weapon)
    int16_t slot2Loaded;   // 8
    int16_t slot2Reserve;  // 10: type 2 without the weapon
    int16_t slot1Loaded;   // 12
    int16_t slot1Reserve;  // 14: type 0 without the weapon
    uint8_t counts[35];    // 16: slots 5 to 39, 0 none
    uint8_t spare51;       // 51
};
static_assert(sizeof(InventoryRecord) == 52);
static_assert(offsetof(InventoryRecord, slot3Loaded) == 4);
static_assert(offsetof(InventoryRecord, slot3Reserve) == 6);
static_assert(offsetof(InventoryRecord, slot2Loaded) == 8);
static_assert(offsetof(InventoryRecord, slot1Loaded) == 12);
static_assert(offsetof(InventoryRecord, slot1Reserve) == 14);
static_assert(offsetof(InventoryRecord, counts) == 16);
static_assert(std::endian::native == std::endian::little);

constexpr uint8_t INVENTORY_GRAB_TOOL = 0x2;  // slot 4
constexpr uint8_t INVENTORY_PAIR1 = 0x4;      // the pair of slot 1
constexpr uint8_t INVENTORY_PAIR2 = 0x8;      // the pair of slot 2
constexpr uint8_t INVENTORY_SLOT37 = 0x10;
constexpr int32_t kInventoryFirstCountSlot = 5;

// A new game's inventory: the grab tool, the slot-0 weapon and two items in
// slot 5.
constexpr InventoryRecord kStartingInventory = {
    INVENTORY_GRAB_TOOL, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, {2}, 0};

#pragma once
#include <cstdint>

// What the menus read and set of the player beyond her data record: the
// item she holds ready, her options word and the cheat-changed mark. Her
// slots, the item in her hands and the weapon change under way are her
// record's (player/equipment/equipment.h).
constexpr uint8_t kPlayerItemReady = 0x10;
constexpr uint32_t kPlayerOptionAllWeapons = 0x80000;
constexpr int32_t kPlayerStateRing = 45;  // the local state the inventory ring hands an item to

struct PlayerMenuState {
    uint8_t itemFlags;
    uint8_t cheatChanged;
    uint32_t optionsWord;
};
extern PlayerMenuState g_playerMenuState;

// Nothing held ready, no cheat changed, no options.
void PLAYER_ResetMenuState();

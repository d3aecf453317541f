#pragma once
#include <cstdint>

// Using the item of an equipment slot (-1: the selected item slot). Until
// the equipment slots exist no item is held and nothing is used.
void PLAYER_UseItem(int8_t slot);

#pragma once
#include <cstdint>

// Level code reads the first player's input actions and the player's state
// word, and lets the player's input through or blocks it.

// Bit 0x04 (held) or 0x10 (pressed in this update) of the action's record;
// false without controllers.
bool EVENT_IsActionDown(int32_t action);
bool EVENT_IsActionPressed(int32_t action);
// The same while the debug menu's keypad switch is on, else false.
bool EVENT_IsActionDownGated(int32_t action);
bool EVENT_IsActionPressedGated(int32_t action);
uint8_t EVENT_GetActionTag(int32_t action);
// The signed 16-bit value the player's states keep; 0 without a player.
int32_t EVENT_GetPlayerStateWord();
// Before the switch changes, a held action 189 has its bindings marked and
// every controller is cleared.
void EVENT_EnablePlayerInput();
void EVENT_DisablePlayerInput();

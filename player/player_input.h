#pragma once
#include <cstdint>

// Whether the player's input reaches her (1, at start) or is ignored (0);
// level code switches it.
extern uint8_t g_playerInputSwitch;

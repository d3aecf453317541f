#pragma once
#include <cstdint>

// Pauses play and opens the pause screens (menu set: the in-game menu
// instead of the pause screen). The second argument is not used.
void GAMELOOP_Pause(int32_t menu, int32_t unused);

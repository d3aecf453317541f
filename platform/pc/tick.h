#pragma once
#include <cstdint>

// One pass of the platform: services, device polling and the message pump;
// every loop of the game calls it once per pass. 1 = keep running, 0 = the
// application must quit, and from then on it always answers 0 so that every
// loop unwinds.
uint8_t PC_Tick();
// Handles the window's waiting events; 1 when the quit message came.
uint32_t PC_PumpMessages();

// Test hook: forgets the quit message, the pump count and the pump's sound
// pause, and reads HALCYRA_FRAMES again.
void PC_ResetTick();

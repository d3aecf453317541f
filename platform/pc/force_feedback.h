#pragma once
#include <cstdint>

// The direct rumble of one pad: two timed levels, timers in seconds left.
struct PadShockPad {
    float directTimer1;
    float directTimer2;
    float directLevel1;
    float directLevel2;
};

// Four pads; only pad 0 has a device.
constexpr int kPadShockPadCount = 4;
extern PadShockPad g_padShockPads[kPadShockPadCount];

// The global switch of all force-feedback output; on at start.
void PADSHOCK_Enable();
void PADSHOCK_Disable();
bool PADSHOCK_IsEnabled();

// The second motor's direct rumble: level in 1/255, duration in 1/4096 of a
// 1/30-s frame (122880 is one second).
void PADSHOCK_SetDirectMotor2(int32_t level2, int32_t duration2);

#pragma once
#include <cstdint>

// The bit of the tracker's debugFlags4 that makes variable frame time use
// fixed frames of 1/30 s, however long a frame really took.
constexpr uint32_t kFixedFrameDebugFlag = 0x4;

// The longest frame the variable frame time counts, 1/15 s: a slower frame
// moves the game on by only this much (a time factor of 2).
constexpr uint32_t kMaxVariableFrameUs = 66666;

// The frame measurement: turns the time since the last frame into the game
// tracker's time factors (1.0 = one frame of 1/30 s), its tick counters and
// game time, runs the ease ramp and the time scale, and counts play time and
// the two countdowns. Once per game frame; returns the new gameTimeMs.
int32_t GAMELOOP_UpdateTiming();

// 2x^2 below 0.5, else 1 - 2(1 - x)^2: a slow start and a slow end over 0..1.
float MATH_EaseInOut(float x);

// Forgets the last frame time: the next measurement counts from the clock's
// start (a new level).
void GAMELOOP_ClearLastFrameTime();

// Test hook: forgets the measured frames (the next one counts from now) and
// the sound rate last handed to the driver.
void GAMELOOP_ResetTiming();

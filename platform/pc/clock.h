#pragma once
#include <cstdint>

// The game's microsecond clock. It only ever moves forward: a raw reading
// that goes back is ignored, so time deltas are never negative.

// Reads the raw clock in microseconds and keeps it as the raw time.
uint64_t PC_ReadClockUs();
// Takes the raw time as the base of the monotonic time; once at start-up.
void PC_StartClock();
// Monotonic time: the sum of every forward step of the raw time since the
// clock started.
uint64_t PC_GetTimeUs();
uint64_t PC_GetElapsedUs(uint64_t since);
uint64_t PC_GetTimeMs();

// Test hook: replaces the raw clock (nanoseconds); null puts the host's
// monotonic clock back.
using PCClockSource = uint64_t (*)();
void PC_SetClockSource(PCClockSource source);

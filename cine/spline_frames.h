#pragma once
#include <cstdint>

struct SplineSet;

// Where a spline set's playback stands: its current frame, as a 16-bit value.
int32_t SPLINE_GetCurrentFrame(const SplineSet* set);

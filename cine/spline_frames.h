#pragma once
#include <cstdint>

// Where a spline set's playback stands.

// The spline set's current frame, as a 16-bit value.
int32_t SPLINE_GetCurrentFrame(void* splineSet);

#pragma once
#include <cstdint>

// Angles of 4096 units per turn: only the low 12 bits count. Results are
// integers scaled by 4096, read from a quarter-wave table without
// interpolation.
int32_t MATH_Sin(int32_t angle);
int32_t MATH_Cos(int32_t angle);

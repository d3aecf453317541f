#pragma once
#include <cstdint>

// MATH_ProjectPointNormalized for `count` points given as coordinate arrays,
// four at a time: each answer is bit for bit the single point's, seen[i] its
// result.
void MATH_ProjectPointsNormalized(const float* x, const float* y, const float* z, int32_t count, float* outX,
                                  float* outY, float* outZ, bool* seen);

#pragma once
#include <cstdint>

// The real roots of a·t³ + b·t² + c·t + d = 0 into roots[0..count), in
// ascending order; count is 1 or 3 for a true cubic (a double root is
// listed twice). With a = 0 the equation of lower degree is solved instead
// (0, 1 or 2 roots; none for a constant), so a flight without gravity still
// gets its answer instead of a division by zero.
int32_t MATH_SolveCubic(float* roots, float a, float b, float c, float d);

#pragma once
#include <cstdint>

// Random variations of a sound's values around a base, drawn from the
// shared seed (RAND_Next) only when the spread is not 0.

// base + spread − (r mod 2·spread), 0 to 127. The spread counts by its
// magnitude: a negative one varies as much, around the same base.
int32_t SOUND_RandomVolume(int32_t base, int32_t spread);
// base + spread × (1 − r / 16383.5), -60 to 59.996.
float SOUND_RandomPitch(float base, float spread);
// The same form, kept from going below 0.
float SOUND_RandomNonNegative(float base, float spread);

#pragma once
#include <cstdint>

// Additive lagged generator over a ring of 55 words (entries 1 to 55 of 56;
// entry 0 is never used). The process-wide one is seeded with 12345 by
// RAND_InitGlobalGenerator during static initialisation.
struct RandomGenerator {
    int32_t j;
    int32_t k;
    uint32_t ring[56];

    void Seed(uint32_t seed);
    uint32_t Next();
};
static_assert(sizeof(RandomGenerator) == 232);

extern RandomGenerator g_randomGenerator;

// The static initialiser of g_randomGenerator: seeds it with 12345.
void RAND_InitGlobalGenerator();

// The shared linear congruential seed. Many routines step it inline with the
// same rule as RAND_Next (seed * 1103515245 + 12345, value (seed >> 16) &
// 0x7FFF), and some save and restore it to draw a repeatable pattern, so it
// is an ordinary global. The main loop sets it to 0 when it starts.
extern uint32_t g_randSeed;

// 0 to 32767.
int32_t RAND_Next();
// A float in [a, b], both ends reachable.
float RAND_FloatRange(float a, float b);
// An integer in [a, b], the nearest to the scaled draw.
int32_t RAND_IntRange(int32_t a, int32_t b);

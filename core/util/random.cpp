#include "core/util/random.h"

#include <cmath>

namespace {

constexpr uint32_t kRingSize = 55;
constexpr uint32_t kGlobalSeed = 12345;
constexpr float kInverseRandMax = 1.0f / 32767.0f;

// Indices run 55 down to 1 and wrap from 0 back to 55.
int32_t StepDown(int32_t index) {
    return index == 1 ? int32_t(kRingSize) : index - 1;
}

}  // namespace

RandomGenerator g_randomGenerator;
uint32_t g_randSeed;

void RandomGenerator::Seed(uint32_t seed) {
    j = int32_t(seed % kRingSize + 1);
    k = int32_t(seed % 18 + 1);
    // With both indices on the same word every draw only doubles it and the
    // ring runs down to zeros: such seeds take the usual lag of 24 instead.
    if (k == j) k = j > 24 ? j - 24 : j + 31;
    ring[0] = 0;
    ring[kRingSize] = seed;
    for (uint32_t i = kRingSize - 1; i >= 1; --i) ring[i] = uint32_t(uint64_t(ring[i + 1]) * 16807u % 2147483647u);
}

uint32_t RandomGenerator::Next() {
    const int32_t at = k;
    ring[at] += ring[j];
    k = StepDown(k);
    j = StepDown(j);
    return ring[at];
}

void RAND_InitGlobalGenerator() {
    g_randomGenerator.Seed(kGlobalSeed);
}

int32_t RAND_Next() {
    g_randSeed = g_randSeed * 1103515245u + 12345u;
    return int32_t((g_randSeed >> 16) & 0x7FFF);
}

float RAND_FloatRange(float a, float b) {
    const float r = float(RAND_Next());
    return a + r * (b - a) * kInverseRandMax;
}

int32_t RAND_IntRange(int32_t a, int32_t b) {
    const float r = float(RAND_Next());
    const float span = float(int64_t(b) - int64_t(a));
    // Rounded down, not toward zero: truncation would let a range below zero
    // return b + 1 and never a. Far from 0 the float steps are coarser than
    // the range's ends, so the value is kept inside [a, b] before it is
    // narrowed to 32 bits.
    const int64_t value = int64_t(std::floor(r * kInverseRandMax * span + float(a) + 0.5f));
    return int32_t(value < a ? a : value > b ? b : value);
}

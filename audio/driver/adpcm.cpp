#include "audio/driver/adpcm.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr int32_t kStepCount = 89;
constexpr int32_t kLargestStep = 8191;

constexpr int16_t kImaSteps[kStepCount] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int8_t kIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int16_t g_steps[kStepCount];
// For each byte, the multipliers of its low and high code.
int16_t g_multipliers[256][2];
bool g_tablesBuilt;

// 2048 x (2 x magnitude + 1), signed by bit 3: times the step and shifted
// down by 16 it gives the difference rounded toward minus infinity.
int16_t Multiplier(uint32_t code) {
    const int32_t m = 2048 + 4096 * int32_t(code & 7);
    return int16_t(code & 8 ? -m : m);
}

int32_t ClampIndex(int32_t index) {
    return index < 0 ? 0 : index > kStepCount - 1 ? kStepCount - 1 : index;
}

}  // namespace

void SNDDRV_InitAdpcmTables() {
    for (int32_t i = 0; i < kStepCount; ++i)
        g_steps[i] = int16_t((kImaSteps[i] > kLargestStep ? kLargestStep : kImaSteps[i]) * 4);
    for (uint32_t b = 0; b < 256; ++b) {
        g_multipliers[b][0] = Multiplier(b & 15);
        g_multipliers[b][1] = Multiplier(b >> 4);
    }
    g_tablesBuilt = true;
}

int32_t SNDDRV_DecodeAdpcm(const uint8_t* source, int16_t* destination, int32_t blockCount) {
    if (!g_tablesBuilt) SNDDRV_InitAdpcmTables();
    int32_t index = 0;
    alignas(16) int16_t diffs[kAdpcmBlockSamples];
    for (int32_t block = 0; block < blockCount; ++block, source += kAdpcmBlockBytes) {
        int16_t first;
        memcpy(&first, source, 2);
        index = ClampIndex(source[2]);
        diffs[0] = first;
        // Code k (1 to 63) sits in byte 4 + k / 2, in its high nibble for odd k.
        for (int32_t k = 1; k < int32_t(kAdpcmBlockSamples); ++k) {
            const uint8_t byte = source[4 + k / 2];
            const int32_t multiplier = g_multipliers[byte][k & 1];
            diffs[k] = int16_t((multiplier * g_steps[index]) >> 16);
            index = ClampIndex(index + kIndexAdjust[k & 1 ? byte >> 4 : byte & 15]);
        }
        // Saturating prefix sums over lanes of four: the previous group's
        // last sample into lane 0, then each lane plus the one before, then
        // each lane plus the one two before.
        __m128i previous = _mm_setzero_si128();
        for (int32_t g = 0; g < int32_t(kAdpcmBlockSamples); g += 4) {
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(diffs + g));
            v = _mm_adds_epi16(v, previous);
            v = _mm_adds_epi16(v, _mm_slli_si128(v, 2));
            v = _mm_adds_epi16(v, _mm_slli_si128(v, 4));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + g), v);
            // Lane 3 moved to lane 0, every other lane cleared.
            previous = _mm_srli_si128(_mm_slli_si128(v, 8), 14);
        }
        destination += kAdpcmBlockSamples;
    }
    return index;
}

#include "audio/driver/adpcm.h"

#include <emmintrin.h>

#include <cstring>

namespace {

int16_t g_steps[kAdpcmLastIndex + 1];
// For each byte, the multipliers of its low and high code.
int16_t g_multipliers[256][2];
bool g_tablesBuilt;

int32_t ClampIndex(int32_t index) {
    return index < 0 ? 0 : index > kAdpcmLastIndex ? kAdpcmLastIndex : index;
}

}  // namespace

void SNDDRV_InitAdpcmTables() {
    for (int32_t i = 0; i <= kAdpcmLastIndex; ++i) g_steps[i] = int16_t(ADPCM_Step(i));
    for (uint32_t b = 0; b < 256; ++b) {
        g_multipliers[b][0] = int16_t(ADPCM_Multiplier(b & 15));
        g_multipliers[b][1] = int16_t(ADPCM_Multiplier(b >> 4));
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
            index = ADPCM_NextIndex(index, k & 1 ? byte >> 4 : byte & 15);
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

#pragma once
#include <cstdint>

// The game's 4-bit IMA ADPCM: fixed 36-byte blocks of 64 signed 16-bit mono
// samples, each decoded from its own header:
//   0  int16 first sample (sample 0 and the starting predictor)
//   2  uint8 starting step index (above 88 counts as 88)
//   3  unused
//   4  64 codes, two a byte, low nibble first; the first code is never used
// It differs from the standard decoder, and the differences are the format:
// steps are clamped to 8191 and scaled by 4, a difference is rounded toward
// minus infinity, and samples are summed in groups of four with saturation.
constexpr uint32_t kAdpcmBlockBytes = 36;
constexpr uint32_t kAdpcmBlockSamples = 64;
constexpr int32_t kAdpcmLastIndex = 88;

// The standard IMA step table.
constexpr int16_t kAdpcmImaSteps[kAdpcmLastIndex + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The step at an index as this format uses it: clamped to 8191, times 4.
constexpr int32_t ADPCM_Step(int32_t index) {
    return (kAdpcmImaSteps[index] > 8191 ? 8191 : kAdpcmImaSteps[index]) * 4;
}
// 2048 x (2 x magnitude + 1), signed by bit 3: times the step and shifted
// down by 16 it gives the difference rounded toward minus infinity.
constexpr int32_t ADPCM_Multiplier(uint32_t code) {
    const int32_t m = 2048 + 4096 * int32_t(code & 7);
    return code & 8 ? -m : m;
}
// One code at a step index: its difference, and the index that follows.
constexpr int32_t ADPCM_Difference(uint32_t code, int32_t index) {
    return (ADPCM_Multiplier(code) * ADPCM_Step(index)) >> 16;
}
constexpr int32_t ADPCM_NextIndex(int32_t index, uint32_t code) {
    constexpr int8_t kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    const int32_t next = index + kAdjust[code & 7];
    return next < 0 ? 0 : next > kAdpcmLastIndex ? kAdpcmLastIndex : next;
}

// Builds the step and multiplier tables; the decoder needs them first.
void SNDDRV_InitAdpcmTables();
// Decodes blockCount (at least 1) blocks into blockCount x 64 samples;
// returns the step index at the end of the last block.
int32_t SNDDRV_DecodeAdpcm(const uint8_t* source, int16_t* destination, int32_t blockCount);

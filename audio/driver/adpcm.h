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

// Builds the step and multiplier tables; the decoder needs them first.
void SNDDRV_InitAdpcmTables();
// Decodes blockCount (at least 1) blocks into blockCount x 64 samples;
// returns the step index at the end of the last block.
int32_t SNDDRV_DecodeAdpcm(const uint8_t* source, int16_t* destination, int32_t blockCount);

#pragma once
#include <cstdint>
#include <vector>

#include "audio/stream/mul_format.h"

// The data kit's multiplexed stream files: the header, then audio chunks of
// equal runs per channel, with cinematic and skipped chunks placed among
// them.

struct MulExtraChunk {
    uint32_t beforeAudioChunk;  // placed before this audio chunk (past the last: at the end)
    uint32_t type;              // MulChunkType or any other number
    std::vector<uint8_t> bytes;
};

struct MulDesc {
    int32_t sampleRate = 22050;
    int32_t loopStart = -1;
    int32_t route = 0;
    int32_t cinematic = 0;
    int32_t cineData = 0;
    float duration = 0.0f;
    // PCM per channel; all as long as the first. Or, when given, ADPCM per
    // channel (whole blocks, all as long as the first) used as it stands.
    std::vector<std::vector<int16_t>> channels;
    std::vector<std::vector<uint8_t>> adpcm;
    // ADPCM blocks of each channel in one audio chunk.
    uint32_t blocksPerChunk = 100;
    std::vector<MulExtraChunk> extra;
    // Header values written instead of the true ones (damaged files).
    int32_t channelCountOverride = -1;
    int32_t lengthOverride = -1;
};

std::vector<uint8_t> AUDIOKIT_MulFile(const MulDesc& desc);
// A chunk of the type with its bytes, padded to 16, as the file holds it.
void AUDIOKIT_AppendMulChunk(std::vector<uint8_t>& file, uint32_t type, const std::vector<uint8_t>& bytes);

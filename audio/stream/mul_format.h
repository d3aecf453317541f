#pragma once
#include <cstddef>
#include <cstdint>

// The layout of a multiplexed stream file (".mul"), little-endian: a header
// in the first 2048 bytes, then chunks, each on a 16-byte boundary of the
// file, each led by a 16-byte chunk header.

constexpr uint32_t kMulHeaderBytes = 204;
constexpr uint32_t kMulDataOffset = 2048;
constexpr uint32_t kMulChunkAlign = 16;
constexpr int32_t kMulMaxChannels = 12;
// 64 samples of IMA ADPCM in 36 bytes.
constexpr uint32_t kMulBlockBytes = 36;
constexpr uint32_t kMulBlockSamples = 64;

struct MulHeader {
    int32_t sampleRate;
    int32_t loopStart;  // samples; negative: no loop
    int32_t length;     // samples per channel
    int32_t channelCount;
    int32_t route;  // the channels' default route
    uint8_t unused20[12];
    int32_t cinematic;  // the stream becomes the current cinematic stream
    int32_t cineData;   // cinematic data without being the current stream
    uint8_t unused40[12];
    float duration;  // frames of 1/30 s; caps the reported play time
    uint8_t unused56[148];
};
static_assert(sizeof(MulHeader) == kMulHeaderBytes);
static_assert(offsetof(MulHeader, cinematic) == 32);
static_assert(offsetof(MulHeader, duration) == 52);

enum MulChunkType : uint32_t {
    MULCHUNK_AUDIO = 0,  // a 16-byte block whose first word is n, then n bytes in equal runs per channel
    MULCHUNK_CINE = 1,   // length bytes for the cinematic channel
    MULCHUNK_SKIP = 2,   // length bytes passed over
};

struct MulChunkHeader {
    uint32_t type;
    uint32_t length;
    uint32_t unused[2];
};
static_assert(sizeof(MulChunkHeader) == 16);

#pragma once
#include <cstddef>
#include <cstdint>

// The force-feedback effect library "padshocklib.tfb", little-endian, read
// whole. Offsets count from the start of the file.
//   header: 4 bytes not read, effect count N, then N directory entries
//   sorted by effect name without regard to case;
//   effect record: a fixed head, then its tracks one after another;
//   track: a fixed head, then pointCount points.
struct PadShockHeader {
    uint32_t unused;
    uint32_t effectCount;
};
static_assert(sizeof(PadShockHeader) == 8);

struct PadShockDirectoryEntry {
    uint32_t unused;
    uint32_t effectOffset;
};
static_assert(sizeof(PadShockDirectoryEntry) == 8);

constexpr int32_t kPadShockNameSize = 64;

struct PadShockEffect {
    uint8_t unused0[8];
    char name[kPadShockNameSize];  // zero-terminated
    uint32_t trackCount;
    uint32_t loop;  // 1 loops
    float loopStart, loopEnd;  // seconds
    uint8_t unused88[8];
};
static_assert(sizeof(PadShockEffect) == 96);
static_assert(offsetof(PadShockEffect, trackCount) == 72);

// Track types; the type also decides which motor a track may drive.
constexpr uint32_t PADSHOCK_TRACK_LINEAR = 1;
constexpr uint32_t PADSHOCK_TRACK_STEP = 2;

struct PadShockTrack {
    uint32_t pointCount;
    uint32_t type;
    uint32_t unused;
    float offset, scale;
};
static_assert(sizeof(PadShockTrack) == 20);

struct PadShockPoint {
    float time;  // seconds
    float value;
};
static_assert(sizeof(PadShockPoint) == 8);

#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// The tuning sub-records the station and wait nodes read, as loaded.

// Reached from slot +60: the station animations.
struct StationAnimRecord {
    uint8_t spare0[48];
    int32_t defaultAnimation;        // 48
    uint8_t spare52[24];
    Ptr32<int16_t> turnSet[6];       // 76: three pairs of animation rows
};
static_assert(offsetof(StationAnimRecord, defaultAnimation) == 48);
static_assert(offsetof(StationAnimRecord, turnSet) == 76);
static_assert(sizeof(StationAnimRecord) == 100);

struct TuningStations {  // slot +60
    Ptr32<StationAnimRecord> animations;  // 0
    int16_t defaultDuration;              // 4: seconds
    uint8_t spare6[2];
};
static_assert(sizeof(TuningStations) == 8);

struct TuningGuardAnims {  // slot +64
    uint32_t spare0;
    int32_t waitA;  // 4: 0 disables the node
    int32_t waitB;  // 8
};
static_assert(sizeof(TuningGuardAnims) == 12);

struct TuningSearch {  // slot +152
    uint32_t spare0;
    int32_t waitAnimation;  // 4
    int32_t wander;         // 8
    uint8_t spare12[2];
    int16_t wanderCount;    // 14
    uint8_t spare16[8];
    int16_t minDistance;    // 24
    uint8_t spare26[2];
};
static_assert(offsetof(TuningSearch, minDistance) == 24);
static_assert(sizeof(TuningSearch) == 28);

struct TuningTimedHold {  // slot +260
    int32_t animation;  // 0
    int32_t duration;   // 4: seconds
};
static_assert(sizeof(TuningTimedHold) == 8);

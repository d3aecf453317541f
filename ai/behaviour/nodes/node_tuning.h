#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/enemy/enemy_data_format.h"
#include "core/memory/ptr32.h"

// The tuning sub-records the station and wait nodes read, as loaded.

// The start of a move style, the record a move request names: its two
// arrival radii. The move states read further fields.
struct MoveStyleRecord {
    int16_t arrivalRadii[2];
};
static_assert(sizeof(MoveStyleRecord) == 4);

// Reached from slot +60: the station animations.
struct StationAnimRecord {
    // Also the walk to the station: a move style.
    MoveStyleRecord walk;            // 0
    uint8_t spare4[44];
    int32_t defaultAnimation;        // 48
    uint8_t spare52[24];
    TurnSet turnSet;                 // 76: three pairs of animation rows, the rates
};
static_assert(offsetof(StationAnimRecord, defaultAnimation) == 48);
static_assert(offsetof(StationAnimRecord, turnSet) == 76);
static_assert(sizeof(StationAnimRecord) == 108);

struct TuningStations {  // slot +60
    Ptr32<StationAnimRecord> animations;  // 0
    int16_t defaultDuration;              // 4: seconds
    uint8_t spare6[2];
};
static_assert(sizeof(TuningStations) == 8);

struct TuningGuardAnims {  // slot +64
    Ptr32<MoveStyleRecord> moveStyle;  // 0: the watch's walk to the target; null: none
    int32_t waitA;  // 4: 0 disables the node; also the walk's vocal
    int32_t waitB;  // 8
};
static_assert(sizeof(TuningGuardAnims) == 12);

struct TuningSearch {  // slot +152
    Ptr32<MoveStyleRecord> moveStyle;  // 0: the search walks; set lets the search composite run
    int32_t waitAnimation;  // 4
    int32_t wander;         // 8
    uint8_t spare12[2];
    int16_t wanderCount;    // 14
    uint8_t spare16[8];
    int16_t minDistance;    // 24: also the search point's excluded distance
    int16_t preferredDistance;  // 26: of the search point from the enemy
    uint8_t spare28[2];
    int16_t lostSeconds;    // 30: how long a lost target must stay lost
};
static_assert(offsetof(TuningSearch, minDistance) == 24);
static_assert(offsetof(TuningSearch, lostSeconds) == 30);
static_assert(sizeof(TuningSearch) == 32);

struct TuningTimedHold {  // slot +260
    int32_t animation;  // 0
    int32_t duration;   // 4: seconds
    float damageFactor; // 8: on the damage of hits while the hold runs
};
static_assert(sizeof(TuningTimedHold) == 12);

// Slot +144: the tactical tuning; the timed branches read these fields.
struct TuningTactics {
    uint8_t spare0[20];
    int16_t redirectChance[3];   // 20: constant, per lost health percent, per hit
    int16_t redirectWeights[3];  // 26: first branch, base, second branch
    int16_t redirectCooldown[2];  // 32: seconds, upper then lower
    uint8_t spare36[56];
    int16_t aimedAtHold;      // 92: seconds
    int16_t aimedAtRearm;     // 94
    int16_t aimedAtSecond;    // 96
    int16_t aimedAtCooldown;  // 98
    // The close-in move (type 13): its walk, its cooldown in seconds (upper,
    // lower), the radius within which a group member's token makes the
    // target near, the near radius (also the height that asks a free mover
    // to climb), and the engage test's seconds.
    Ptr32<MoveStyleRecord> closeInStyle;  // 100
    int16_t closeInCooldown[2];           // 104
    int16_t closeInGroupRadius;           // 108
    int16_t closeInRadius;                // 110
    uint8_t spare112[4];
    int32_t closeInEngageSeconds;         // 116
    // The walk to an ordered intro (type 14): style, cooldown (upper,
    // lower) and the arrival radius.
    Ptr32<MoveStyleRecord> introStyle;    // 120
    int16_t introCooldown[2];             // 124
    int16_t introArrival;                 // 128
    uint8_t spare130[132];
    int16_t orderTimeout;                 // 262: seconds a move order runs, negative: until replaced
    uint8_t spare264[52];
    uint32_t blockedKinds;  // 316: 0x2 blocks the hurt redirect, 0x8 the aim branch, 0x10 the close-in
};
static_assert(offsetof(TuningTactics, redirectWeights) == 26);
static_assert(offsetof(TuningTactics, aimedAtHold) == 92);
static_assert(offsetof(TuningTactics, closeInStyle) == 100);
static_assert(offsetof(TuningTactics, closeInEngageSeconds) == 116);
static_assert(offsetof(TuningTactics, introArrival) == 128);
static_assert(offsetof(TuningTactics, orderTimeout) == 262);
static_assert(offsetof(TuningTactics, blockedKinds) == 316);
static_assert(sizeof(TuningTactics) == 320);

// Slot +232: the reaction after an exchange of blows.
struct TuningReaction {
    int32_t stanceAnimation;  // 0: 0 none
    int32_t animation;        // 4: 0 none
    int16_t baseChance;       // 8: percent
    int16_t thresholdA;       // 10
    int16_t thresholdB;       // 12
    int16_t chanceA;          // 14
    int16_t chanceB;          // 16
    int16_t cooldown;         // 18: seconds
};
static_assert(sizeof(TuningReaction) == 20);

#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/enemy/enemy_data_format.h"
#include "core/memory/ptr32.h"

// The tuning sub-records the station and wait nodes read, as loaded.

// Reached from slot +60: the station animations.
struct StationAnimRecord {
    uint8_t spare0[48];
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
    uint32_t spare0;
    int32_t waitA;  // 4: 0 disables the node
    int32_t waitB;  // 8
};
static_assert(sizeof(TuningGuardAnims) == 12);

struct TuningSearch {  // slot +152
    int32_t enable;  // 0: non-zero lets the search composite run
    int32_t waitAnimation;  // 4
    int32_t wander;         // 8
    uint8_t spare12[2];
    int16_t wanderCount;    // 14
    uint8_t spare16[8];
    int16_t minDistance;    // 24
    uint8_t spare26[4];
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
// The locomotion record the tactical tuning names first: the animation an
// enemy walks off its home unit with.
struct LocomotionRecord {
    uint8_t spare0[44];
    int32_t walkOff;  // 44
};
static_assert(sizeof(LocomotionRecord) == 48);
struct TuningTactics {
    Ptr32<const LocomotionRecord> locomotion;  // 0: or null
    uint8_t spare4[16];
    int16_t redirectChance[3];   // 20: constant, per lost health percent, per hit
    int16_t redirectWeights[3];  // 26: first branch, base, second branch
    int16_t redirectCooldown[2];  // 32: seconds, upper then lower
    uint8_t spare36[56];
    int16_t aimedAtHold;      // 92: seconds
    int16_t aimedAtRearm;     // 94
    int16_t aimedAtSecond;    // 96
    int16_t aimedAtCooldown;  // 98
    uint8_t spare100[72];
    Ptr32<const MoveData> pickUpMove;  // 172: turning to and picking up an object
    Ptr32<const MoveData> carryMove;   // 176: carrying and throwing it
    uint8_t spare180[8];
    float approachOffset[3];  // 188: where the hands reach an object to pick up
    uint8_t spare200[116];
    uint32_t blockedKinds;  // 316: 0x2 blocks the hurt redirect, 0x8 the aim branch
};
static_assert(offsetof(TuningTactics, approachOffset) == 188);
static_assert(offsetof(TuningTactics, pickUpMove) == 172 && offsetof(TuningTactics, carryMove) == 176);
static_assert(offsetof(TuningTactics, redirectWeights) == 26);
static_assert(offsetof(TuningTactics, aimedAtHold) == 92);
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

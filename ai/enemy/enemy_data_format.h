#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

struct PartMaskList;

// An enemy object's data block (the object's data block, relocated with the
// object's file) and the tuning records it lists. Little-endian, as stored.

constexpr uint32_t kEnemyDataTag = 0xDAF00002;
constexpr int32_t kTuningSlotCount = 60;
// The byte offset of the first sub-record slot of a tuning record; slot s
// lies at 24 + 4 s, and its accessor is named for that offset.
constexpr int32_t kTuningFirstSlotOffset = 24;
constexpr int32_t TUNING_Slot(int32_t offset) {
    return (offset - kTuningFirstSlotOffset) / 4;
}

constexpr uint32_t kTuningDisabled = 0x80000000u;  // flags: never chosen
constexpr uint32_t kTuningTimerSense = 0x40000000u;  // flags: see ENEMY_TestTuningTimer
constexpr uint32_t kTuningCondSetId = 0x80000000u;
constexpr uint32_t kTuningCondCarried = 0x40000000u;
constexpr uint32_t kTuningCondTimer = 0x20000000u;
constexpr uint32_t kTuningCondRange = 0x10000000u;

struct TuningRecord {
    int32_t setId;                    // 0
    uint32_t flags;                   // 4
    float rangeLow;                   // 8
    float rangeHigh;                  // 12
    uint32_t conditions;              // 16
    Ptr32<TuningRecord> parent;       // 20: null ends the chain
    Ptr32<uint8_t> slots[kTuningSlotCount];  // 24: null inherits
};
static_assert(sizeof(TuningRecord) == 264);
static_assert(offsetof(TuningRecord, conditions) == 16);
static_assert(offsetof(TuningRecord, parent) == 20);
static_assert(offsetof(TuningRecord, slots) == 24);

struct EnemyData {
    uint32_t tag;                 // 0: kEnemyDataTag
    uint32_t spare4;
    int32_t objectType;           // 8: 5, 8, 9, 10, 11 or 12
    int32_t treeRoot;             // 12: behaviour-tree root record id
    int32_t startTables[3];       // 16: default priority table ids by difficulty row
    int32_t continueTables[3];    // 28
    int16_t sensingRadius;        // 40: of the unit volume the enemy senses its neighbours in
    int16_t variantObjectId;      // 42: the vocal variant data's object
    Ptr32<PartMaskList> partMasks;  // 44: one part of each is shown at random, or null
    Ptr32<uint8_t> speakerData;   // 48: dialogue speaker data, or null
    int8_t tuningCount;           // 52: entries of the list
    uint8_t spare53[3];
    Ptr32<Ptr32<TuningRecord>> tuning;  // 56: entries may be null
    Ptr32<TuningRecord> defaultTuning;  // 60
    int16_t ragdollSelector;      // 64: type 5: 0 forbids the death ragdoll
    int16_t holdSeconds;          // 66: the initial tactical hold after clock start
    int16_t probeDepth;           // 68: how far below it the ground probe reaches
    int16_t sideRadius;           // 70: of the ground check at its sides
    int16_t stepLimit;            // 72: the largest height change a restored ground placement makes
    uint8_t spare74[2];
};
static_assert(sizeof(EnemyData) == 76);
static_assert(offsetof(EnemyData, objectType) == 8);
static_assert(offsetof(EnemyData, startTables) == 16);
static_assert(offsetof(EnemyData, continueTables) == 28);
static_assert(offsetof(EnemyData, variantObjectId) == 42);
static_assert(offsetof(EnemyData, partMasks) == 44);
static_assert(offsetof(EnemyData, speakerData) == 48);
static_assert(offsetof(EnemyData, tuningCount) == 52);
static_assert(offsetof(EnemyData, tuning) == 56);
static_assert(offsetof(EnemyData, defaultTuning) == 60);
static_assert(offsetof(EnemyData, ragdollSelector) == 64);
static_assert(offsetof(EnemyData, holdSeconds) == 66);
static_assert(offsetof(EnemyData, probeDepth) == 68);
static_assert(offsetof(EnemyData, sideRadius) == 70);
static_assert(offsetof(EnemyData, stepLimit) == 72);

// The enemy intro block: the data of an intro data block of type 15 (behind
// its type word); the fields the enemy's set-up reads.
struct StationIntroData;
// The type-8 trigger ids an intro hands its enemy.
struct EnemyIntroTriggers {
    uint8_t spare0[6];
    int16_t ids[3];  // 6
};
static_assert(sizeof(EnemyIntroTriggers) == 12);
struct EnemyIntroBlock {
    float activeRangeSeen;    // 0: the model settings
    float activeRangeUnseen;  // 4
    uint8_t model;            // 8
    uint8_t spare9[15];
    Ptr32<uint32_t> partMask;              // 24: or null
    Ptr32<StationIntroData> stations;      // 28: or null
    Ptr32<int16_t> leaderIntroId;          // 32: or null
    Ptr32<EnemyIntroTriggers> triggers;    // 36: or null
    int32_t attributeSet;     // 40
    uint32_t behaviourFlags;  // 44
    int16_t pointMarkers[2];  // 48: intro points A and B
    int16_t pointValues[2];   // 52
    int32_t pointWords[2];    // 56
    int32_t treeRoot;         // 64: used when non-zero
    int32_t startTables[2];   // 68, 72: +72 wins over +68
    int16_t variantObjectId;  // 76: used when above 0
    uint8_t spare78[2];
};
static_assert(sizeof(EnemyIntroBlock) == 80);
static_assert(offsetof(EnemyIntroBlock, partMask) == 24);
static_assert(offsetof(EnemyIntroBlock, stations) == 28);
static_assert(offsetof(EnemyIntroBlock, leaderIntroId) == 32);
static_assert(offsetof(EnemyIntroBlock, triggers) == 36);
static_assert(offsetof(EnemyIntroBlock, attributeSet) == 40);
static_assert(offsetof(EnemyIntroBlock, behaviourFlags) == 44);
static_assert(offsetof(EnemyIntroBlock, pointMarkers) == 48);
static_assert(offsetof(EnemyIntroBlock, pointValues) == 52);
static_assert(offsetof(EnemyIntroBlock, pointWords) == 56);
static_assert(offsetof(EnemyIntroBlock, treeRoot) == 64);
static_assert(offsetof(EnemyIntroBlock, startTables) == 68);
static_assert(offsetof(EnemyIntroBlock, variantObjectId) == 76);

// A move data's turn set: turn-in-place animations (rows) for +45, -45,
// +90, -90, +180 and -180 degrees, the largest turn rate (degrees per tick)
// and the angular acceleration (degrees per tick squared).
struct TurnSet {
    Ptr32<int16_t> entries[6];  // 0
    float largestRate;          // 24
    float acceleration;         // 28
};
static_assert(sizeof(TurnSet) == 32);

// A move data's animations: the forward gait, the stand (in water too),
// then the backward and the two sideways gaits.
struct MoveAnimSet {
    int32_t forward;      // 0
    int32_t stand;        // 4
    int32_t standWater;   // 8
    int32_t backward;     // 12
    int32_t sides[2];     // 16, 20: gaits 3 and 4
};
static_assert(sizeof(MoveAnimSet) == 24);

// The move data record a move order names: how the enemy walks a path.
struct MoveData {
    uint8_t spare0[2];
    int16_t areaKinds;           // 2
    int16_t sideStep;            // 4
    int16_t replanDistance;      // 6: the least 2D move of the goal that re-plans; negative never
    int16_t replanHeight;        // 8: the least height change that re-plans
    int16_t replanDistanceMost;  // 10: negative: no upper limit
    int16_t replanHeightMost;    // 12: negative: no upper limit
    uint8_t spare14[2];
    float walkTurnRate;          // 16: degrees per tick
    float followTurnRate;        // 20: handed to the path step
    float lookTurnRate;          // 24
    float arrival;               // 28
    float lookArrival;           // 32
    float secondArrival;         // 36: -1: none
    float secondLookArrival;     // 40: -1: none
    Ptr32<const MoveAnimSet> anims;  // 44: the gaits and the stand
    int32_t startAnimation;      // 48
    int32_t startAnimationWater; // 52: in water, when set
    uint8_t spare56[20];
    TurnSet turnSet;             // 76: also the turn-in-place conditions
    float leadTime;              // 108: for a moving goal
    int32_t leapAnims[3];        // 112: take-off, flight, landing
    float leapGravity;           // 124: the flight's vertical acceleration
    float leapSpeedMost;         // 128: horizontal; below 0 no limit
    int32_t walkStartAnimation;  // 132: the plain walk's start
    int32_t walkStopAnimation;   // 136
    int32_t freeAnimation;       // 140: free movement
    int32_t traverseAAnims[3];   // 144: take-off, flight, landing
    float traverseARise;         // 156: the extra rise
    float traverseAFactor;       // 160: the horizontal factor
    int32_t traverseBAnims[3];   // 164: take-off, flight, landing
    float traverseBSpeed;        // 176: horizontal
};
static_assert(offsetof(MoveData, replanDistance) == 6);
static_assert(offsetof(MoveData, replanHeightMost) == 12);
static_assert(offsetof(MoveData, walkTurnRate) == 16);
static_assert(offsetof(MoveData, arrival) == 28);
static_assert(offsetof(MoveData, anims) == 44 && offsetof(MoveData, startAnimation) == 48);
static_assert(offsetof(MoveData, walkStartAnimation) == 132 && offsetof(MoveData, freeAnimation) == 140);
static_assert(offsetof(MoveData, turnSet) == 76);
static_assert(offsetof(MoveData, leadTime) == 108);
static_assert(offsetof(MoveData, leapAnims) == 112);
static_assert(offsetof(MoveData, traverseAAnims) == 144);
static_assert(offsetof(MoveData, traverseBSpeed) == 176);
static_assert(sizeof(MoveData) == 180);

// Sub-records whose fields this layer reads.
struct TuningCarried {  // slot +24
    int16_t dropChance;       // 0: percent
    int16_t objectTypes[2];   // 2
    int8_t segments[2];       // 6
    float throwSpeed;         // 8
};
static_assert(sizeof(TuningCarried) == 12);
struct TuningItem {  // slot +28
    int16_t chance;      // 0: percent, scaled by the difficulty's item factor
    int16_t objectType;  // 2: 0 none
    int8_t segment;      // 4
    uint8_t spare5[3];
    float throwSpeed;    // 8
};
static_assert(sizeof(TuningItem) == 12);
static_assert(offsetof(TuningItem, throwSpeed) == 8);
struct TuningRolledValue {  // slot +48
    float base;     // 0
    int32_t spread;  // 4: the value is base minus a draw in 0..spread
};
static_assert(sizeof(TuningRolledValue) == 8);
// Slots +240 (type 9) and +248 (type 11): the aim the camera takes while
// the player aims at the enemy.
struct TuningType9 {  // slot +240
    float selfDamage[2];  // 0: when it breaks an object, when it runs into a wall
    float aim[2];  // 8, 12
    // Running into the best target: two segments, each with its reach; a
    // target within one is knocked along and hurt.
    int16_t contactSegments[2];  // 16, 18
    float contactReach[2];       // 20, 24
    int16_t contactPush;         // 28: knock-back strength
    int16_t contactLift;         // 30: degrees
    int32_t contactDamage;       // 32
    uint32_t actionsPerStance;   // 36
    // The charge (the type-9 action state) from here on; ticks are AI
    // ticks.
    int16_t rumbleDelay;      // 40: after the wait begins
    int16_t rumble[2];        // 42: frames and intensity of its shake
    uint8_t spare46[2];
    float markerDistance;     // 48: a charge at the marker stops this far from its start
    float chargeDistance;     // 52: from where the charge was triggered
    Ptr32<uint8_t> actionAttack;  // 56: an attack record
    float turnRate;           // 60: degrees per tick
    int16_t chargeTicks;      // 64: the most a charge runs
    uint8_t spare66[2];
    int32_t actionDelay;    // 68: seconds until the next action
    int32_t actionChance[2];  // 72: percent, without and with the stance
    int32_t chargeAnimationOn;  // 80: 0 does not play the charge animation on entry
    // 84: animation entries: the charge, its end, after breaking an object,
    // stunned, the charge start, the one after the break's, and the last.
    int32_t chargeAnimation;
    int32_t endAnimation;         // 88
    int32_t breakAnimation;       // 92
    int32_t stunAnimation;        // 96
    int32_t startAnimation;       // 100
    int32_t afterBreakAnimation;  // 104
    uint8_t spare108[4];
    int32_t lastAnimation;        // 112
    int16_t breakables[3];        // 116: intro ids of the objects it may break
    int16_t markerId;             // 122: what a charge without a target runs at
    float nearDistance;           // 124: to the player
    int32_t cycleSeconds;    // 128
    int16_t cycleEndScore;   // 132
    uint8_t spare134[2];
    int32_t cycleEndDelay;   // 136: seconds
};
static_assert(offsetof(TuningType9, contactReach) == 20);
static_assert(offsetof(TuningType9, contactDamage) == 32);
static_assert(offsetof(TuningType9, actionsPerStance) == 36);
static_assert(offsetof(TuningType9, nearDistance) == 124);
static_assert(offsetof(TuningType9, rumble) == 42 && offsetof(TuningType9, markerDistance) == 48);
static_assert(offsetof(TuningType9, actionAttack) == 56);
static_assert(offsetof(TuningType9, chargeTicks) == 64);
static_assert(offsetof(TuningType9, actionChance) == 72);
static_assert(offsetof(TuningType9, chargeAnimation) == 84 && offsetof(TuningType9, lastAnimation) == 112);
static_assert(offsetof(TuningType9, breakables) == 116 && offsetof(TuningType9, markerId) == 122);
static_assert(offsetof(TuningType9, cycleSeconds) == 128);
static_assert(offsetof(TuningType9, cycleEndDelay) == 136);
static_assert(sizeof(TuningType9) == 140);
// Slot +228: the grab. Its hold fields at +16 to +28 and +48 to +70 are
// the player's seizure record after its attacker, in that order and packed
// (the counter-hit's word sits at +58, so it is read as bytes).
struct TuningGrab {
    int32_t grab;        // 0
    int32_t loop;        // 4
    int32_t release[2];  // 8: after the target's result 2 (or none), after 1
    float biteDamage;       // 16
    int16_t biteCount;      // 20
    int16_t struggleNeeded;  // 22
    int32_t seizeAnim;      // 24
    int32_t finishAnim;     // 28
    uint8_t spare32[8];
    float offset[2];        // 40: where the target is held, in the enemy's frame
    int32_t biteAnim;       // 48
    int32_t breakFreeAnim;  // 52
    int16_t breakFreeValue;  // 56
    uint8_t counterHit[4];   // 58
    int16_t throwValue;      // 62
    float throwDamage;       // 64
    int16_t throwHeight;     // 68
    int16_t throwElevation;  // 70
};
static_assert(offsetof(TuningGrab, biteDamage) == 16 && offsetof(TuningGrab, finishAnim) == 28);
static_assert(offsetof(TuningGrab, offset) == 40 && offsetof(TuningGrab, counterHit) == 58);
static_assert(offsetof(TuningGrab, throwDamage) == 64 && offsetof(TuningGrab, throwElevation) == 70);
static_assert(sizeof(TuningGrab) == 72);
struct TuningType11 {  // slot +248
    float seconds;        // 0
    float stageThreshold;  // 4: health below it and below twice it picks the recovery count
    float damageFactor;   // 8: a hit's damage times this fills the stages
    int16_t recoveryTicks;  // 12
    uint8_t spare14[2];
    int32_t recoveryValue;  // 16
    int16_t hurtingWeaponId;  // 20: only hits of this weapon fill the armour's damage meter
    int16_t recoveryCounts[2];  // 22: below twice the threshold, at or above it
    uint8_t spare26[2];
    float stageWidths[4];  // 28: of the damage stages, in order
    int32_t stageHitKind;  // 44: the hit kind that fills them
    float turnRates[2];    // 48: degrees per tick, the combat's first and second phase
    float strikeDistance;  // 56
    uint8_t spare60[4];
    // The grab: past this many grabs it takes its repeat hold; a choke
    // holds until the player hits it this many times.
    int16_t grabLimit;       // 64
    int16_t chokeHits;       // 66
    uint8_t spare68[4];
    int16_t holdCounts[2];   // 72: bites and struggle of the marker and weak holds
    float weakHealth;        // 76: the player's health fraction below which it takes its weak hold
    int16_t zoneMarkerA;     // 80: intro ids of the zone's two markers
    uint8_t spare82[2];
    int16_t zoneMarkerB;     // 84: with +86, also where a grab takes its marker hold
    int16_t markerC;         // 86
    int16_t liftMarker;      // 88: the intro whose y the creature moves to
    uint8_t spare90[2];
    float aim[2];  // 92, 96
    float ranges[4];  // 100: x range, then y range, each in either order
    float rect[4];  // 116: x bounds, then y bounds
    Ptr32<uint8_t> normalA;   // 132: attack records from here on
    Ptr32<uint8_t> strikeAttack;  // 136: the combat's strike
    Ptr32<uint8_t> normalB;   // 140: in reach only inside the rectangle
    Ptr32<uint8_t> forced;    // 144: taken while the player is held
    Ptr32<uint8_t> special[3];  // 148
    Ptr32<uint8_t> normalC[4];  // 160: the first is the second form's strike
    Ptr32<uint8_t> recoveryAttack;  // 176
    // Animation entries of the combat phases, the stages and recovery.
    int32_t introAnimation;    // 180
    int32_t strikeAnimation;   // 184
    uint8_t spare188[4];
    int32_t finishAnimation;   // 192
    uint8_t spare196[4];
    int32_t loopAnimation;     // 200
    int32_t leaveAnimation;    // 204
    int32_t liftAnimation;     // 208
    // The grab's animations: the choke, the hold's loop and its release,
    // then the marker, repeat and weak holds'; the choke's seizure, loop
    // and release that the player plays.
    int32_t chokeAnimation;        // 212
    int32_t grabLoopAnimation;     // 216
    int32_t grabReleaseAnimation;  // 220
    int32_t markerGrabAnimation;   // 224
    int32_t repeatGrabAnimation;   // 228
    int32_t weakGrabAnimation;     // 232
    int32_t chokeSeize;            // 236
    int32_t chokeLoop;             // 240
    int32_t chokeRelease;          // 244
    // The holds' records, laid out as the grab tuning: marker, repeat, weak.
    Ptr32<uint8_t> holdRecords[3];  // 248
    int32_t secondFormAnimation;  // 260
    uint8_t spare264[4];
    int32_t restAnimations[3];    // 268: alternate, normal, just staggered
    int32_t continueAnimations[2];  // 280
    int32_t riseAnimation;     // 288
    int32_t stageAnimation;    // 292
    int32_t recoveryAnimations[2];  // 296
    int32_t deathAnimation;    // 304
};
static_assert(offsetof(TuningType11, hurtingWeaponId) == 20);
static_assert(offsetof(TuningType11, recoveryCounts) == 22 && offsetof(TuningType11, stageWidths) == 28);
static_assert(offsetof(TuningType11, stageHitKind) == 44 && offsetof(TuningType11, strikeDistance) == 56);
static_assert(offsetof(TuningType11, zoneMarkerB) == 84 && offsetof(TuningType11, liftMarker) == 88);
static_assert(offsetof(TuningType11, ranges) == 100);
static_assert(offsetof(TuningType11, rect) == 116);
static_assert(offsetof(TuningType11, normalA) == 132);
static_assert(offsetof(TuningType11, special) == 148);
static_assert(offsetof(TuningType11, normalC) == 160);
static_assert(offsetof(TuningType11, recoveryAttack) == 176 && offsetof(TuningType11, finishAnimation) == 192);
static_assert(offsetof(TuningType11, liftAnimation) == 208 && offsetof(TuningType11, secondFormAnimation) == 260);
static_assert(offsetof(TuningType11, restAnimations) == 268 && offsetof(TuningType11, riseAnimation) == 288);
static_assert(offsetof(TuningType11, recoveryAnimations) == 296);
static_assert(offsetof(TuningType11, grabLimit) == 64 && offsetof(TuningType11, holdCounts) == 72);
static_assert(offsetof(TuningType11, weakHealth) == 76);
static_assert(offsetof(TuningType11, chokeAnimation) == 212 && offsetof(TuningType11, chokeRelease) == 244);
static_assert(offsetof(TuningType11, holdRecords) == 248);
static_assert(sizeof(TuningType11) == 308);
// Slot +256: the rolled count and the tactical meter.
struct TuningRolledCount {
    float maximum;  // 0
    float minimum;  // 4: when not above 0 the maximum stands for it
    float meterGain;        // 8
    float meterFallRate;    // 12: per second while the meter falls
    float meterRiseRate;    // 16: per second while it rises
    float damageReduction[2];  // 20, 24: percent, either order
    float countdown;        // 28: seconds
    float distances[2];     // 32, 36: near and far
    float gainFactors[2];   // 40, 44: at the near and the far distance
    int32_t moveStyle;      // 48: while in stance
};
static_assert(offsetof(TuningRolledCount, meterFallRate) == 12);
static_assert(offsetof(TuningRolledCount, moveStyle) == 48);
static_assert(sizeof(TuningRolledCount) == 52);
// Slot +72: model-table value pairs and two override keys.
struct TuningPair {
    int32_t key;
    int32_t value;
};
// The hit reactions' lists: the list's own animations, its cooldown, up to
// `count` entries by hit sub-id, and `frontCount` further front animations
// from byte 140.
struct ReactionEntry {
    uint8_t subId;         // 0
    uint8_t frontAllowed;  // 1: the reaction from the front leaves it standing
    uint8_t backAllowed;   // 2
    uint8_t spare3;
    int32_t front;         // 4
    int32_t back;          // 8
    int32_t sidePositive;  // 12
    int32_t sideNegative;  // 16
    int32_t frontCount;    // 20
    int32_t frontList[3];  // 24
};
static_assert(sizeof(ReactionEntry) == 36);
struct ReactionList {
    int32_t front;         // 0
    int32_t back;          // 4
    int32_t sidePositive;  // 8
    int32_t sideNegative;  // 12
    uint8_t spare16[2];
    int16_t cooldown;      // 18: ticks
    uint8_t spare20[4];
    int32_t count;         // 24
    ReactionEntry entries[3];  // 28
    int32_t frontCount;    // 136
};
static_assert(offsetof(ReactionList, cooldown) == 18);
static_assert(offsetof(ReactionList, entries) == 28);
static_assert(sizeof(ReactionList) == 140);
inline const int32_t* TUNING_ReactionFrontList(const ReactionList* list) {
    return reinterpret_cast<const int32_t*>(list + 1);
}
// Slot +72: the hit reactions, then model-table value pairs and two
// override keys.
struct TuningHealth {
    int32_t front;             // 0: the default reactions from the front and from behind
    int32_t back;              // 4
    int32_t mounted;           // 8
    int32_t alignAnimation;    // 12: taking up a partner's move
    int32_t flinch[4];         // 16: upper body from the front, behind, positive and negative side
    ReactionList light;        // 32: hit kind 0
    uint8_t spare172[8];
    ReactionList stagger;      // 180: hit kind 1
    uint8_t spare320[8];
    ReactionList knockDown;    // 328: hit kinds 2, 3, 4, 6, 10, 11
    uint8_t spare468[8];
    ReactionList heavy;        // 476: hit kind 8
    uint8_t spare616[8];
    float alignTurnRate;       // 624: degrees per tick
    uint8_t spare628[4];
    int16_t alignTicks;        // 632
    int16_t speedThreshold;    // 634
    uint8_t spare636[4];
    int16_t cooldown;          // 640: ticks
    uint8_t spare642;
    int8_t overrideKeys[2];  // 643, 644
    uint8_t spare645[3];
    int32_t overrideValues[2];  // 648, 652
    int32_t pairCount;          // 656
    // 660: pairCount pairs follow.
};
static_assert(offsetof(TuningHealth, flinch) == 16);
static_assert(offsetof(TuningHealth, light) == 32);
static_assert(offsetof(TuningHealth, stagger) == 180);
static_assert(offsetof(TuningHealth, knockDown) == 328);
static_assert(offsetof(TuningHealth, heavy) == 476);
static_assert(offsetof(TuningHealth, alignTurnRate) == 624 && offsetof(TuningHealth, alignTicks) == 632);
static_assert(offsetof(TuningHealth, speedThreshold) == 634);
static_assert(offsetof(TuningHealth, cooldown) == 640);
static_assert(offsetof(TuningHealth, overrideKeys) == 643);
static_assert(offsetof(TuningHealth, overrideValues) == 648);
static_assert(offsetof(TuningHealth, pairCount) == 656);
static_assert(sizeof(TuningHealth) == 660);
inline const TuningPair* TUNING_HealthPairs(const TuningHealth* h) {
    return reinterpret_cast<const TuningPair*>(h + 1);
}
struct TuningBehaviourFlags {  // slot +236
    uint32_t bits;  // bit 0: the follow module does not probe the ground; bit 1: kind-2 volume reactions
    // The free movement of flying and swimming enemies.
    struct Free {
        float turnLimit;    // 4: degrees per update, heading and direction alike
        uint8_t spare8[4];
        float shallowest;   // 12: a swimmer keeps at least this far below the surface
        float deepest;      // 16: and at most this far
        float leash;        // 20: the goal stays this close to where the enemy was placed
        float cruise;       // 24: the length of the desired direction
        float speedNear;    // 28: the speed at the goal
        float speedFar;     // 32: the speed far from it
        uint8_t spare36[4];
        float aboveTarget;  // 40: the height over a followed target
    } free;
    int32_t animation;  // 44: the wait animation on entering a kind-2 volume, 0 none
};
static_assert(sizeof(TuningBehaviourFlags) == 48 && offsetof(TuningBehaviourFlags, free.aboveTarget) == 40);
struct TuningMovement {  // slot +068: falls and launches; pairs are {flagged, plain}
    int32_t flightSlow[2];    // 0: the first also the launch animation
    int32_t landSlow[2];      // 8
    int32_t flightFast[2];    // 16
    int32_t landFast[2];      // 24
    uint8_t spare32[4];
    int32_t getUp[2];         // 36
    float launchCoefficient;  // 44: 0 launches nothing
    int16_t flightHeading[2]; // 48: degrees off the flight's heading
    int16_t launchHeading;    // 52: degrees off a knock-back's heading
    int16_t safeFallHeight;   // 54
    int16_t launchHeight;     // 56: a launch's own height and angle (degrees)
    int16_t launchAngle;      // 58
    // 60: how far from a descending link it is taken (51 or more); with +62
    // also the side offsets of the ground check (a side beyond 50 is tested).
    int16_t dropReach;
    int16_t sideOffset;       // 62: also, below -50, the slope the rising traversal shapes its arc by
    float fallDamageFactor;   // 64
};
static_assert(offsetof(TuningMovement, getUp) == 36);
static_assert(offsetof(TuningMovement, launchCoefficient) == 44);
static_assert(offsetof(TuningMovement, flightHeading) == 48);
static_assert(offsetof(TuningMovement, safeFallHeight) == 54);
static_assert(offsetof(TuningMovement, dropReach) == 60);
static_assert(offsetof(TuningMovement, sideOffset) == 62);
static_assert(offsetof(TuningMovement, fallDamageFactor) == 64);
static_assert(sizeof(TuningMovement) == 68);
// Slot +076: the partner actions. Two reaction sets, for a partner in
// front and one behind, each a start, loop and end animation, the ticks the
// end holds, the bone that carries the partner (-1 none) and a launch's
// height and angle (degrees); then the paired and inviting animations.
struct PartnerReactionSet {
    int32_t start;        // 0
    int32_t loop;         // 4
    int32_t end;          // 8
    uint8_t spare12[4];
    int16_t holdTicks;    // 16
    int16_t bone;         // 18
    int16_t launchHeight; // 20
    int16_t launchAngle;  // 22
};
static_assert(sizeof(PartnerReactionSet) == 24);
struct TuningPartner {
    PartnerReactionSet sets[2];  // 0: partner in front, 24: behind
    int32_t invite0;             // 48: mode 0
    int32_t paired;              // 52
    int32_t invite1;             // 56: mode 1
    int32_t declineOffers;       // 60
    uint8_t spare64[2];
    int16_t inviteTicks[2];      // 66: modes 0 and 1
    int16_t spare70;
    int16_t pairedTicks;         // 72
    int16_t partnerBone;         // 74: -1 none
};
static_assert(offsetof(TuningPartner, invite1) == 56);
static_assert(offsetof(TuningPartner, partnerBone) == 74);
static_assert(sizeof(TuningPartner) == 76);
// Slot +160: a directed step: how far it goes and the record of its
// animations (+64 when the step is flagged, +68 otherwise).
struct StepAnimations {
    uint8_t spare0[64];
    int32_t flagged;  // 64
    int32_t plain;    // 68
};
static_assert(sizeof(StepAnimations) == 72);
struct TuningStep {
    float distance;                           // 0
    Ptr32<const StepAnimations> animations;   // 4: or null
};
static_assert(sizeof(TuningStep) == 8);
// Slot +224: picking up, carrying and throwing an object (the condition
// roll's fields follow from byte 54).
struct TuningCarry {
    int32_t pickUp;              // 0
    int16_t pickUpDelay;         // 4: ticks
    int16_t attachDelay;         // 6: ticks from the animation to the attachment
    float facingTolerance;       // 8: radians
    float offset[3];             // 12: of the attachment
    int32_t throwAnim;           // 24
    int16_t carryTicks;          // 28
    int16_t releaseDelay;        // 30
    float throwFacingTolerance;  // 32
    float throwSpeed;            // 36
    uint32_t releaseFlags;       // 40: the object's physics flags on release
    uint8_t spare44[8];
    int8_t segments[2];          // 52: the attachment bones
};
// The next-carry window's two tick counts lie among the condition roll's
// fields, past the carry record proper.
constexpr uint32_t kCarryWindowMinimum = 60;
constexpr uint32_t kCarryWindowMaximum = 66;
// The move beside a second target (type 4) runs this many seconds before
// the tree is asked again: an int16 after the window.
constexpr uint32_t kCarryBesideSeconds = 68;
constexpr uint32_t kCarryTuningSize = 70;
static_assert(offsetof(TuningCarry, throwSpeed) == 36);
static_assert(offsetof(TuningCarry, segments) == 52);
static_assert(sizeof(TuningCarry) == 56);
struct TuningLook {  // slot +036: the head look and the aim
    uint8_t spare0;
    uint8_t headSegment;  // 1: 0 none
    uint8_t aimSegment;   // 2: 0 none
    uint8_t spare3[5];
    int16_t lookBlendFrames;  // 8: the look fades in over this many frames
    int16_t lookNear;         // 10
    int16_t lookFar;          // 12
    int16_t lookAngleLimit;   // 14: degrees
    int16_t pitchLimit;       // 16: degrees
};
static_assert(sizeof(TuningLook) == 18);

struct TuningSlope {  // slot +216: the probes that pitch the body to the slope
    int16_t frontProbe;  // 0
    int16_t backProbe;   // 2
    int32_t enabled;     // 4
};
static_assert(sizeof(TuningSlope) == 8);

// A death ragdoll's description, in the data block of the object the enemy
// data's ragdoll selector names (its word +68 points to it).
struct RagdollBoneDescription {  // 104 bytes
    uint32_t spare0;
    int8_t segment;  // 4: the key the segment list names
    uint8_t spare5[3];
    int32_t jointKind;     // 8
    int32_t massPercent;   // 12: of the description's mass scale
    int8_t fromSegment;    // 16
    int8_t toSegment;      // 17
    uint8_t spare18[2];
    float startOffset[3];  // 20: in the bone's frame
    float endOffset[3];    // 32
    Ptr32<const RagdollBoneDescription> parent;  // 44: null for the root
    uint32_t word;         // 48
    float radius;          // 52: times the radius scale
    float axis[3];         // 56: in the bone's frame
    float secondAxis[3];   // 68
    float limits[4];       // 80: degrees
    float jointParameter;  // 96
    float twistLimit;      // 100: degrees
};
static_assert(sizeof(RagdollBoneDescription) == 104);
static_assert(offsetof(RagdollBoneDescription, parent) == 44);
static_assert(offsetof(RagdollBoneDescription, twistLimit) == 100);
constexpr int32_t kRagdollSegmentListBytes = 16;  // at most 15 segments and the end
struct RagdollDescription {
    uint32_t spare0;
    int32_t autoSleep;       // 4: 1 lets the bones sleep
    float sleepSpin;         // 8
    float sleepSpeed;        // 12
    float spare16;           // 16
    float angularDamping;    // 20
    float linearDamping;     // 24
    int32_t jointIterations; // 28
    float inertiaScale;      // 32
    float radiusScale;       // 36
    float massScale;         // 40
    int32_t boneCount;       // 44
    Ptr32<const RagdollBoneDescription> bones;  // 48
    int8_t segments[kRagdollSegmentListBytes];  // 52: in bone order, ended by a negative byte
};
static_assert(sizeof(RagdollDescription) == 68);
static_assert(offsetof(RagdollDescription, bones) == 48);
static_assert(offsetof(RagdollDescription, segments) == 52);
constexpr uint32_t kRagdollDescriptionWord = 68;  // of the named object's data block

// Idle (slot +052): ticks before a new pick (minimum, then a random part
// below range; range 0 never picks again), the main animations and, from
// byte 44, `freeCount` animations of free movement.
struct TuningIdle {
    int16_t minimum;      // 0
    int16_t range;        // 2
    int32_t count;        // 4
    int32_t anims[8];     // 8
    int32_t freeCount;    // 40
};
static_assert(offsetof(TuningIdle, freeCount) == 40);
static_assert(sizeof(TuningIdle) == 44);
inline const int32_t* TUNING_IdleFreeAnims(const TuningIdle* t) {
    return reinterpret_cast<const int32_t*>(t + 1);
}
// Idle variants (slot +056): weighted entries, a main list and, from byte
// 104, `freeCount` entries of free movement.
struct IdleVariantEntry {
    int32_t animation;
    int32_t weight;
    int16_t minimum;  // ticks; below 0 (or a maximum of 0 or less): until the animation ends
    int16_t maximum;
};
static_assert(sizeof(IdleVariantEntry) == 12);
struct TuningIdleVariants {
    int32_t count;                 // 0
    IdleVariantEntry entries[8];   // 4
    int32_t freeCount;             // 100
};
static_assert(offsetof(TuningIdleVariants, freeCount) == 100);
static_assert(sizeof(TuningIdleVariants) == 104);
inline const IdleVariantEntry* TUNING_IdleFreeVariants(const TuningIdleVariants* t) {
    return reinterpret_cast<const IdleVariantEntry*>(t + 1);
}
// Dormant (slot +148).
struct TuningDormant {
    uint8_t spare0[4];
    int32_t animation;      // 4
    int32_t freeAnimation;  // 8: while in water
};
static_assert(sizeof(TuningDormant) == 12);

// The aiming line's record: the aim tuning's hold record (slot +172 at +12)
// and, for the hold node, the dormant slot itself, whose first animations
// are the holds. How an enemy side-steps, holds, turns and tracks on its
// firing line.
struct TuningAimLine {
    uint8_t spare0[4];
    int32_t hold;          // 4
    int32_t holdInWater;   // 8
    uint8_t spare12[4];
    int32_t forward;       // 16: the directional move's step ahead
    int32_t left;          // 20: the side step's gait 3
    int32_t right;         // 24: gait 4
    int32_t tracking;      // 28: also the directional move's step back
    TurnSet turnSet;       // 32: also the turn conditions
    uint8_t spare64[84];
    float turnRate;        // 148: degrees per tick
    uint8_t spare152[4];
    int16_t moveTicks;     // 156: how long a directional move lasts
    uint8_t spare158[2];
    int16_t holdMinimum;   // 160: ticks
    int16_t holdMaximum;   // 162
    uint8_t spare164[4];
    int16_t trackDistance; // 168
    uint8_t trackTicksA;   // 170
    uint8_t trackTicksB;   // 171
    uint8_t trackLoops;    // 172
    uint8_t turnThreshold; // 173: degrees
};
static_assert(offsetof(TuningAimLine, turnSet) == 32 && offsetof(TuningAimLine, turnRate) == 148);
static_assert(offsetof(TuningAimLine, forward) == 16 && offsetof(TuningAimLine, moveTicks) == 156);
static_assert(offsetof(TuningAimLine, holdMinimum) == 160 && offsetof(TuningAimLine, trackDistance) == 168);
static_assert(offsetof(TuningAimLine, turnThreshold) == 173);
// The bytes a line record must hold: its last field ends at 174.
constexpr uint32_t kAimLineRecordSize = offsetof(TuningAimLine, turnThreshold) + 1;
static_assert(kAimLineRecordSize >= sizeof(TuningDormant));
// The use record (slot +192): the animations of getting on and off an
// object position.
struct TuningUseObject {
    int32_t getOn;   // 0
    int32_t getOff;  // 4
};
static_assert(sizeof(TuningUseObject) == 8);

// Death tuning A (slot +080): ragdoll delay range, death and corpse times
// in ticks, the mounted, held and loop animations, and `count` death
// animations from byte 48.
struct TuningDeathA {
    float impactLimits[2];   // 0: impulse, speed of an impact that kills
    float thresholds[2];      // 8: the motion measures below which the ragdoll waits
    int16_t ragdollDelay[2];  // 16: minimum, maximum
    int16_t deathTime;        // 20
    int16_t corpseTime;       // 22
    int32_t mounted;          // 24
    int32_t held;             // 28
    int32_t loop;             // 32
    uint8_t spare36[8];
    int32_t count;            // 44
};
static_assert(offsetof(TuningDeathA, ragdollDelay) == 16);
static_assert(offsetof(TuningDeathA, loop) == 32);
static_assert(sizeof(TuningDeathA) == 48);
inline const int32_t* TUNING_DeathAnims(const TuningDeathA* a) {
    return reinterpret_cast<const int32_t*>(a + 1);
}
// Death tuning B (slot +084), which wins over A: `count` directional
// entries from byte 44.
struct DeathDirectionalEntry {
    int32_t animation;
    int32_t sector;           // 1 front, 2 back, 3 and 4 the sides
    int16_t ragdollDelay[2];  // minimum, maximum
};
static_assert(sizeof(DeathDirectionalEntry) == 12);
struct TuningDeathB {
    float impactLimits[2];   // 0: impulse, speed of an impact that kills
    float thresholds[2];  // 8
    int16_t deathTime;    // 16
    int16_t corpseTime;   // 18
    int32_t mounted;      // 20
    int32_t held;         // 24
    int32_t loop;         // 28
    uint8_t spare32[8];
    int32_t count;        // 40
};
static_assert(offsetof(TuningDeathB, mounted) == 20);
static_assert(offsetof(TuningDeathB, count) == 40);
static_assert(sizeof(TuningDeathB) == 44);
inline const DeathDirectionalEntry* TUNING_DeathEntries(const TuningDeathB* b) {
    return reinterpret_cast<const DeathDirectionalEntry*>(b + 1);
}

struct TuningProxyShape {  // slot +196
    float radius;         // 0
    float height;         // 4: the whole capsule, ends included
    float vertical;       // 8: above the base
    float forward;        // 12: applied negated along the local y axis
    float tiltDegrees;    // 16: about the x axis
    float weight;         // 20: the factor the proxy's mass and forces derive from
    uint8_t followsHeight;  // 24: 0 drops the height of the post-move correction
    uint8_t spare25[3];
};
static_assert(sizeof(TuningProxyShape) == 28);
struct TuningType12 {  // slot +252
    int32_t mode;  // 0: 2 the special mode
    // 4: the body segment is raised by it, and the height of the goal
    // points its routines choose.
    float liftHeight;
    float value;  // 8
    uint8_t spare12[8];
    int16_t holdCounts[2];  // 20: bites and struggle of its grab's hold
    float attackSeconds;  // 24: the normal routine's attack phase
    float strafeSeconds;  // 28: and its strafe phase
    int16_t corners[4];   // 32: marker ids in the enemy's unit
    float beyond;         // 40: added past a marker or edge, away from the player
    int32_t actionAnimation;  // 44: the action state's, then the return at 52
    uint8_t spare48[4];
    int32_t returnAnimation;  // 52
    uint8_t spare56[4];
    int32_t word;  // 60: the finisher's health at the start
    float finisherFactor;   // 64: of a hit's damage, taken by the finisher
    float aimConeDegrees;   // 68: half the cone of its aim segment the player must stand in
    float strafeDelay;     // 72: seconds before strafing starts
    float quarterRadius;   // 76: of the quarter points around the player
    float sideDelay[2];    // 80: seconds before and between side changes
    float sideOffset;      // 88
    int16_t wobbleBefore;  // 92: percent of the lead its aim sways by while armoured
    int16_t query214;      // 94
    float waitSeconds[2];  // 96: the special routine's two waits
    float attackModeSeconds;  // 104
    int16_t wobbleAfter;      // 108: the same once the armour fell
    uint8_t spare110[2];
    float aimSpread;          // 112: the random spread of its aim at full speed
    float nearDistance;       // 116: of the meter's gain
    float nearGain;           // 120
    float farDistance;        // 124
    float farGain;            // 128
    // 132: entry words; the first is played while strafing, the other two
    // are its attack and its finisher.
    int32_t animations[3];
    int8_t aimSegment;      // 144
    uint8_t spare145[3];
    float finisherLimit;    // 148: damage that ends the special routine's finisher
};
static_assert(offsetof(TuningType12, attackSeconds) == 24);
static_assert(offsetof(TuningType12, corners) == 32);
static_assert(offsetof(TuningType12, returnAnimation) == 52 && offsetof(TuningType12, word) == 60);
static_assert(offsetof(TuningType12, strafeDelay) == 72);
static_assert(offsetof(TuningType12, waitSeconds) == 96);
static_assert(offsetof(TuningType12, animations) == 132);
static_assert(offsetof(TuningType12, finisherLimit) == 148);
static_assert(offsetof(TuningType12, finisherFactor) == 64 && offsetof(TuningType12, aimConeDegrees) == 68);
static_assert(offsetof(TuningType12, wobbleBefore) == 92 && offsetof(TuningType12, query214) == 94);
static_assert(offsetof(TuningType12, attackModeSeconds) == 104 && offsetof(TuningType12, wobbleAfter) == 108);
static_assert(offsetof(TuningType12, aimSpread) == 112 && offsetof(TuningType12, farGain) == 128);
static_assert(offsetof(TuningType12, aimSegment) == 144);
static_assert(sizeof(TuningType12) == 152);
// The type-10 block: with an active partner and alone.
struct Type10Block {
    Ptr32<uint8_t> attack;  // 0: an attack record
    int32_t animations[6];  // 4 to 24
    float lingerSeconds;    // 28: waiting before the control node gives up
    float holdSeconds;      // 32: of the wait after the carry
    uint8_t spare36[4];
    float turnRate;         // 40: degrees per second, toward the target
    float headingOffset;    // 44: degrees, beside the target's heading
    float carryTurnRate;    // 48
    float arrivalDistance;  // 52: from the partner
    float joinSeconds;      // 56
};
static_assert(offsetof(Type10Block, turnRate) == 40);
static_assert(sizeof(Type10Block) == 60);
struct CompanionAnchor {
    uint8_t spare0[8];
    Ptr32<uint8_t> attack;  // 8: an attack record
    uint8_t spare12[4];
};
static_assert(sizeof(CompanionAnchor) == 16);
struct TuningType10 {  // slot +244
    Type10Block blocks[2];   // 0, 60: with an active partner, alone
    CompanionAnchor anchors[2];  // 120, 136
    uint8_t extras[2][12];   // 152, 164
    Ptr32<uint8_t> soloAttack;  // 176: the first attack's record while the partner is not active
    Ptr32<uint8_t> attack;       // 180: the main attack
    Ptr32<uint8_t> carryAttack;  // 184: the same while ready to carry
    uint16_t weakPointId;    // 188: the point id query 193 asks about
    int16_t companionType;   // 190
    uint8_t segments[2];     // 192, 193
    uint8_t spare194[2];
    float offsetB[3];        // 196: at the second segment
    float offsetA[3];        // 208: at the first segment
    uint8_t spare220[4];
    float throwSpin[3];      // 224: the angular velocity of a thrown object
    int32_t companionDelay;  // 236: seconds before the companion is replaced
    float playerStep;        // 240: how far from the player the step away from her ends
    Ptr32<uint8_t> arrivalAttack;  // 244: the melee a walk that reaches the player starts
    int32_t stepWindow;      // 248: the window its leaving sets, seconds
    float approachBonus;     // 252: added to the approach radii with record flag 0x10000000
    int16_t ignoredAttackers[2];  // 256, 258: object ids whose hits it does not feel
    uint8_t spare260[8];
    int32_t anchorCount;     // 268: entries from 272
};
static_assert(offsetof(TuningType10, anchors) == 120);
static_assert(offsetof(TuningType10, attack) == 180);
static_assert(offsetof(TuningType10, arrivalAttack) == 244);
// The intros a type-10 enemy advances to: the one nearest the target
// gives the approach's point and radii.
struct AdvanceAnchor {
    int16_t introId;  // 0
    uint8_t spare2[2];
    float inner;      // 4
    int32_t outer;    // 8: a float's bits
};
static_assert(sizeof(AdvanceAnchor) == 12);
static_assert(offsetof(TuningType10, companionType) == 190);
static_assert(offsetof(TuningType10, offsetB) == 196);
static_assert(offsetof(TuningType10, offsetA) == 208);
static_assert(offsetof(TuningType10, throwSpin) == 224);
static_assert(offsetof(TuningType10, playerStep) == 240);
static_assert(offsetof(TuningType10, stepWindow) == 248);
static_assert(offsetof(TuningType10, weakPointId) == 188);
static_assert(offsetof(TuningType10, ignoredAttackers) == 256);
static_assert(offsetof(TuningType10, soloAttack) == 176);
static_assert(offsetof(TuningType10, approachBonus) == 252);
static_assert(offsetof(TuningType10, anchorCount) == 268);
static_assert(sizeof(TuningType10) == 272);
inline const AdvanceAnchor* TUNING_AdvanceAnchors(const TuningType10* t) {
    return reinterpret_cast<const AdvanceAnchor*>(t + 1);
}

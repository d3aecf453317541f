#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/enemy/enemy_alerts.h"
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
    uint8_t spare108[72];            // the rest of the walk's move data
};
static_assert(offsetof(StationAnimRecord, defaultAnimation) == 48);
static_assert(offsetof(StationAnimRecord, turnSet) == 76);
static_assert(sizeof(StationAnimRecord) == sizeof(MoveData));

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
    int32_t overrideTexture;  // 12: what the instance wears while it holds, 0 none
};
static_assert(sizeof(TuningTimedHold) == 16);

// Slot +144: the tactical tuning; the timed branches read these fields.
// The locomotion record the tactical tuning names first: the animation an
// enemy walks off its home unit with.
struct LocomotionRecord {
    MoveStyleRecord style;  // 0: also the jump away's move style
    uint8_t spare4[40];
    int32_t walkOff;  // 44
};
static_assert(sizeof(LocomotionRecord) == 48);
// The pick near the target's times (type 16), as the tactical tuning
// begins and as an order's override record holds them: its cooldown
// (upper, lower) and how long past it the move may run, in seconds.
struct TuningPickTimes {
    uint8_t spare0[4];
    int16_t cooldown[2];  // 4
    int16_t hold;         // 8
};
static_assert(sizeof(TuningPickTimes) == 10);

struct TuningTactics {
    // 0: the walk off its home unit (+44); its move style is also the walk
    // to the point near the target (type 16) and the jump away's.
    Ptr32<const LocomotionRecord> locomotion;
    int16_t pickCooldown[2];  // 4: seconds, upper then lower
    int16_t pickHold;         // 8
    int16_t nearAngles[2];    // 10: widest, narrowest angle from the target's facing, degrees
    int16_t nearDistance;     // 14: of the position near the target
    uint8_t spare16[4];
    int16_t redirectChance[3];   // 20: constant, per lost health percent, per hit
    int16_t redirectWeights[3];  // 26: first branch, base, second branch
    int16_t redirectCooldown[2];  // 32: seconds, upper then lower
    Ptr32<MoveStyleRecord> routeStyle;  // 36: the route walk; set lets it run
    uint8_t spare40[52];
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
    uint8_t spare130[2];
    Ptr32<MoveStyleRecord> approachStyle;  // 132: the move style of the approach
    int16_t approachCooldown[2];   // 136: seconds, upper then lower
    int16_t approachNear[2];       // 140
    float approachInner;           // 144: the circling band's radii around the target
    float approachOuter;           // 148
    float approachTolerance;       // 152: around the middle radius
    int16_t aimPenalty;            // 156: percent off the approach's score while aimed at
    uint8_t spare158[2];
    Ptr32<MoveStyleRecord> pursuitStyle;  // 160: the close-in on the seen targets
    int16_t pursuitDelay[2];       // 164: seconds, upper then lower
    int16_t pursuitNear;           // 168: the centre within it keeps the pursuit out (not while chasing)
    int16_t pursuitTooNear;        // 170: and within it always
    // 172: turning to and picking up an object; also the walk of the move
    // beside a second target (type 4).
    Ptr32<const MoveData> pickUpMove;
    Ptr32<const MoveData> carryMove;   // 176: carrying and throwing it
    // The move beside a second target (type 4): its cooldown in seconds
    // (upper, lower) and how near the second target must be.
    int16_t besideCooldown[2];     // 180
    int16_t besideRange;           // 184
    uint8_t spare186[2];
    // 188: where the hands reach an object to pick up; also the offset the
    // move beside keeps from the second target.
    float approachOffset[3];
    float besideBand[2];           // 200: the second target's distance from the first, minimum and maximum
    Ptr32<MoveStyleRecord> orderStyle;     // 208: the move style of the move the flank orders
    uint8_t spare212[12];
    Ptr32<MoveStyleRecord> flankStyle;     // 224
    Ptr32<uint8_t> flankAttacks[3];  // 228: forced after a flank facing the target, straight on, facing away
    int16_t flankClearance;        // 240
    uint8_t spare242[2];
    int16_t flankCooldown[2];      // 244: seconds, upper then lower
    int16_t flankDistance;         // 248: sideways from the target
    int16_t flankBackOff;          // 250
    int16_t flankNear[2];          // 252: the larger is used
    int16_t flankTravel;           // 256: negative: no orders on leaving
    int16_t beyondRange[2];        // 258: minimum, maximum (negative: 50000)
    int16_t arrivalSeconds;        // 262: negative: none; also how long a move order runs
    int16_t flankRepeatLimit;      // 264
    uint8_t spare266[18];
    Ptr32<MoveStyleRecord> retreatStyle;  // 284: the back-off when the target is close
    float retreatDelay[2];         // 288: seconds, upper then lower
    float retreatRange;            // 296: the target within it lets the back-off start
    uint8_t spare300[4];
    float awayRange[2];            // 304: minimum, maximum (negative: the largest float)
    uint8_t spare312[4];
    // 316: 0x2 blocks the hurt redirect, 0x8 the aim branch, 0x10 the close-in,
    // 0x40 the pursuit unless chasing.
    uint32_t blockedKinds;
    int32_t routeSpeed;     // 320: the route walk's speed value, negative none
};
static_assert(offsetof(TuningTactics, approachOffset) == 188);
static_assert(offsetof(TuningTactics, besideCooldown) == 180 && offsetof(TuningTactics, besideRange) == 184);
static_assert(offsetof(TuningTactics, besideBand) == 200);
static_assert(offsetof(TuningTactics, pickUpMove) == 172 && offsetof(TuningTactics, carryMove) == 176);
static_assert(offsetof(TuningTactics, redirectWeights) == 26);
static_assert(offsetof(TuningTactics, aimedAtHold) == 92);
static_assert(offsetof(TuningTactics, pickCooldown) == offsetof(TuningPickTimes, cooldown));
static_assert(offsetof(TuningTactics, pickHold) == offsetof(TuningPickTimes, hold));
static_assert(offsetof(TuningTactics, nearAngles) == 10);
static_assert(offsetof(TuningTactics, closeInStyle) == 100);
static_assert(offsetof(TuningTactics, closeInEngageSeconds) == 116);
static_assert(offsetof(TuningTactics, introArrival) == 128);
static_assert(offsetof(TuningTactics, approachStyle) == 132);
static_assert(offsetof(TuningTactics, approachInner) == 144);
static_assert(offsetof(TuningTactics, aimPenalty) == 156);
static_assert(offsetof(TuningTactics, pursuitStyle) == 160);
static_assert(offsetof(TuningTactics, pursuitTooNear) == 170);
static_assert(offsetof(TuningTactics, orderStyle) == 208);
static_assert(offsetof(TuningTactics, flankStyle) == 224);
static_assert(offsetof(TuningTactics, flankAttacks) == 228);
static_assert(offsetof(TuningTactics, flankClearance) == 240);
static_assert(offsetof(TuningTactics, flankBackOff) == 250);
static_assert(offsetof(TuningTactics, flankNear) == 252);
static_assert(offsetof(TuningTactics, beyondRange) == 258);
static_assert(offsetof(TuningTactics, flankRepeatLimit) == 264);
static_assert(offsetof(TuningTactics, retreatStyle) == 284);
static_assert(offsetof(TuningTactics, retreatRange) == 296);
static_assert(offsetof(TuningTactics, awayRange) == 304);
static_assert(offsetof(TuningTactics, blockedKinds) == 316);
static_assert(offsetof(TuningTactics, routeStyle) == 36);
static_assert(offsetof(TuningTactics, closeInStyle) == 100);
static_assert(sizeof(TuningTactics) == 324);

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
    int16_t windowSeconds;    // 20: the attack window its ending opens
    uint8_t spare22[2];
};
static_assert(sizeof(TuningReaction) == 24);

// Slot +164: the marker route and the cover search. The cover terms are
// distances in the plane: |distance - preferred| times the weight.
struct TuningRoute {
    float coverExtraCost;     // 0: paid by a candidate away from the newest visited point
    int16_t routeSeconds;     // 4
    int16_t introId;          // 6
    int8_t healthPercent;     // 8: the route runs below it
    int8_t chances[4];        // 9: destination kinds 0 to 3, out of 100
    int8_t always;            // 13
    int8_t whileSearching;    // 14
    int8_t maxTries;          // 15: negative, no limit
    Ptr32<MoveStyleRecord> moveStyle;  // 16
    int16_t preferredFromEnemy;   // 20
    int16_t preferredFromTarget;  // 22
    float enemyWeight;        // 24
    float targetWeight;       // 28
    float notCoverPenalty;    // 32
    float maxScore;           // 36: only candidates scoring below it are taken
};
static_assert(offsetof(TuningRoute, moveStyle) == 16);
static_assert(offsetof(TuningRoute, maxScore) == 36);
static_assert(sizeof(TuningRoute) == 40);

// Slot +212: the flank search.
struct TuningFlank {
    Ptr32<MoveStyleRecord> moveStyle;  // 0
    int16_t minDistance;       // 4: from the target
    int16_t circleRadius;      // 6: of the tangents
    int16_t eventSeconds;      // 8
    uint8_t spare10[6];
    float notCoverPenalty;     // 16
};
static_assert(offsetof(TuningFlank, notCoverPenalty) == 16);
static_assert(sizeof(TuningFlank) == 20);

// Slot +184: the jump away from a stimulus.
struct TuningJumpAway {
    float distance;     // 0
    float minDistance;  // 4: a shorter jump is not taken
};
static_assert(sizeof(TuningJumpAway) == 8);

// Slot +168: the walks of scripted go-to-marker orders.
struct TuningGoToMarker {
    Ptr32<MoveStyleRecord> walk;  // 0
    Ptr32<MoveStyleRecord> run;   // 4
};
static_assert(sizeof(TuningGoToMarker) == 8);

// Slot +220: what enemies do at markers, by the marker's kind index.
struct MarkerKindEntry {
    int32_t word;
    int32_t idleAnimation;           // 4: 0 none
    Ptr32<int32_t> waitAnimation;    // 8: a record led by its animation; null none
};
static_assert(sizeof(MarkerKindEntry) == 12);
constexpr int32_t kMarkerKinds = 8;
constexpr uint8_t kMarkerNoKind = 255;
struct TuningMarkerKinds {
    MarkerKindEntry entries[kMarkerKinds];  // 0
    int16_t reappearSeconds;  // 96
    int16_t recheckSeconds;   // 98
    int16_t sinceWait;        // 100: seconds since the group's last wait change
    int16_t sinceWalk;        // 102: and since its last walk change
    int8_t maxWaiting;        // 104: negative, no limit
    int8_t maxMembers;        // 105: waiting and walking; negative, no limit
    uint8_t spare106[2];
};
static_assert(offsetof(TuningMarkerKinds, reappearSeconds) == 96);
static_assert(offsetof(TuningMarkerKinds, maxWaiting) == 104);
static_assert(sizeof(TuningMarkerKinds) == 108);
// The entry for a marker's kind index; null for no kind and for an index
// past the table (the index comes from the level's marker data).
inline const MarkerKindEntry* TUNING_MarkerKind(const TuningMarkerKinds* t, uint8_t kind) {
    return t && kind < kMarkerKinds ? &t->entries[kind] : nullptr;
}

// Slot +208: a route walk of its own; present at all, it keeps the chase
// move out.
struct TuningOwnRoute {
    uint8_t spare0[68];
    Ptr32<MoveStyleRecord> routeStyle;  // 68: wins over the tactical tuning's
    int32_t routeSpeed;                 // 72
};
static_assert(offsetof(TuningOwnRoute, routeStyle) == 68);
static_assert(sizeof(TuningOwnRoute) == 76);

// An attack record (slots +088 to +140, and the records forced orders
// name): when and how an attack may be used.
constexpr uint32_t kAttackStance = 0x20000000;       // only in stance (the meter rising)
constexpr uint32_t kAttackWithoutMemory = 0x80000000;  // may fire without memory of the target
constexpr uint32_t kAttackNoAimedAt = 0x10000;       // not while the player aims at the enemy
constexpr uint32_t kAttackOnlyAimedAt = 0x4000;      // only while she does
constexpr uint32_t kAttackNotInVolume = 0x20000;
constexpr uint32_t kAttackOnlyInVolume = 0x40000;
constexpr uint32_t kAttackSecondArc = 0x80000;       // the target must lie in the second arc too
constexpr uint32_t kAttackCheckLanding = 0x200000;   // the landing point must be reachable
// Flags of the attack states.
constexpr uint32_t kAttackResetOnPlayerFlags = 0x8000;   // melee timers reset while her control flag 29 or 21 is set
constexpr uint32_t kAttackLineBlockWaits = 0x100000;     // no strike while another target stands near the line
constexpr uint32_t kAttackShotFlag = 0x400000;           // handed to the shot
constexpr uint32_t kAttackMarksRecord = 0x800000;        // record flag 0x400000 while attacking
constexpr uint32_t kAttackNeedsClearSides = 0x1000000;   // every side probe toward the slot clear
constexpr uint32_t kAttackFollowUpSeen = 0x2000000;
constexpr uint32_t kAttackHitVolumes = 0x4000000;        // melee reach by the two hit volumes
constexpr uint32_t kAttackKeepsProbing = 0x8000000;      // clear: the perception stops probing the target
constexpr uint32_t kAttackWeapon = 0x10000000;           // tell the weapon, draw the aim line
constexpr uint32_t kAttackWarns = 0x20000000;            // the strike warning (kAttackStance's bit)
constexpr uint32_t kAttackNoFollowUp = 0x40000000;
// A melee hit volume: a sphere about a bone, offset in the enemy's frame
// (x and y negated).
struct AttackHitVolume {
    int32_t bone;  // below 0: none
    float radius;
    float x, y, z;
};
static_assert(sizeof(AttackHitVolume) == 20);
struct EnemyAttackRecord {
    uint32_t flags;              // 0
    HeadingArc arc;              // 4: a mounted enemy's target stays in it
    HeadingArc secondArc;        // 16: the strike arc
    int16_t weight;              // 28: divided by 100 when drawn
    uint8_t spare30[12];
    int16_t strikeRestartTicks;  // 42: after the strike animation starts
    uint32_t warningWord;        // 44
    float turnRate;              // 48: degrees per tick
    float strikeRestartDelay;    // 52: ticks
    float meleeTurnTicks;        // 56: ticks the melee state turns toward its target
    int32_t leadIn;              // 60: animation entry
    TurnSet turnSet;             // 64: also the turn-in-place conditions
    float leadTime;              // 96: ticks the melee state predicts its target ahead
    Ptr32<int16_t> animation;    // 100: the attack's animation row, the strike
    int32_t shotAnimation;       // 104: animation entry
    int32_t ready;               // 108: the ready animation entry; read tunings: non-zero readies
    int16_t coneDegrees;         // 112
    int16_t windowTicks;         // 114
    int16_t aimTicks;            // 116
    int16_t meleeOpen;           // 118: ticks after the strike starts
    int16_t meleeClose;          // 120
    int16_t firstShotTicks;      // 122
    int16_t companionAimTicks;   // 124
    int16_t shots;               // 126
    int16_t shotTicks;           // 128
    int16_t fireTimeout;         // 130
    int16_t recoverTicks;        // 132: above 0 also forbids chaining
    int16_t drawCooldown;        // 134: seconds a weighted draw's winner waits; the next-attack window's least after a miss
    int16_t missWindowMost;      // 136
    int16_t hitWindow[2];        // 138: the same after a hit; -1 takes the miss pair
    int16_t rest;                // 142: seconds after the previous attack; the window's last argument
    float damage;                // 144: of a shot or a melee hit
    int32_t shotValue;           // 148: every shot but the last; a melee hit's kind
    int32_t lastShotValue;       // 152
    uint8_t spare156[8];
    float aimLineAngle;          // 164
    uint8_t spare168[4];
    int16_t cooldown;            // 172: seconds
    uint8_t spare174[6];
    AttackHitVolume volumes[2];  // 180
    float pushStrength;          // 220: of a landed melee hit, 0 none
    float pushAngle;             // 224: degrees
    int16_t memory;              // 228: seconds the target may be out of sight
    uint8_t spare230[2];
    Ptr32<uint8_t> followAim;    // 232: a follow-up attack record started aiming
    Ptr32<uint8_t> followMelee;  // 236: and one started as a melee
    int16_t followUpChance;      // 240: percent
    int16_t shotWords[2];        // 242
    uint8_t weapon;              // 246: 0 the first weapon instance, 1 the second
    uint8_t spare247[3];
    int16_t nearMiss[2];         // 250: least and most offset of a near miss
    uint8_t nearMissChance;      // 254: percent
    uint8_t aimTurnDegrees;      // 255
    uint8_t fireTurnDegrees;     // 256
    uint8_t hitEvent;            // 257: object event of a landed melee hit
    uint8_t spare258[2];
    int32_t warningData;         // 260
    float movement;              // 264: the speed the enemy must move at, 0 or less none
    float cameraShake[2];        // 268
};
static_assert(offsetof(EnemyAttackRecord, secondArc) == 16);
static_assert(offsetof(EnemyAttackRecord, weight) == 28);
static_assert(offsetof(EnemyAttackRecord, strikeRestartTicks) == 42);
static_assert(offsetof(EnemyAttackRecord, leadIn) == 60 && offsetof(EnemyAttackRecord, turnSet) == 64);
static_assert(offsetof(EnemyAttackRecord, animation) == 100);
static_assert(offsetof(EnemyAttackRecord, ready) == 108);
static_assert(offsetof(EnemyAttackRecord, coneDegrees) == 112 && offsetof(EnemyAttackRecord, fireTimeout) == 130);
static_assert(offsetof(EnemyAttackRecord, drawCooldown) == 134);
static_assert(offsetof(EnemyAttackRecord, rest) == 142);
static_assert(offsetof(EnemyAttackRecord, damage) == 144 && offsetof(EnemyAttackRecord, aimLineAngle) == 164);
static_assert(offsetof(EnemyAttackRecord, cooldown) == 172);
static_assert(offsetof(EnemyAttackRecord, volumes) == 180 && offsetof(EnemyAttackRecord, pushStrength) == 220);
static_assert(offsetof(EnemyAttackRecord, memory) == 228);
static_assert(offsetof(EnemyAttackRecord, followAim) == 232 && offsetof(EnemyAttackRecord, followMelee) == 236);
static_assert(offsetof(EnemyAttackRecord, weapon) == 246 && offsetof(EnemyAttackRecord, nearMiss) == 250);
static_assert(offsetof(EnemyAttackRecord, aimTurnDegrees) == 255 && offsetof(EnemyAttackRecord, hitEvent) == 257);
static_assert(offsetof(EnemyAttackRecord, warningData) == 260);
static_assert(offsetof(EnemyAttackRecord, movement) == 264);
static_assert(offsetof(EnemyAttackRecord, cameraShake) == 268);
static_assert(sizeof(EnemyAttackRecord) == 276);


// Slot +172: the aim while moving.
struct TuningAim {
    uint8_t spare0[12];
    Ptr32<uint8_t> record;  // 12: the aim hold's record, null disables aiming
    int16_t startRange;     // 16: the target within it lets aiming start
    int16_t keepRange;      // 18: and keeps it going
};
static_assert(sizeof(TuningAim) == 20);

#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/instance/instance.h"
#include "world/messages/message_records.h"

struct TacticalModule;

// Announced attacks and the alerts around an enemy: its answer to an
// attack before it lands, its look-around when an ally is attacked or a
// projectile passes, and the range and arc tests the behaviour nodes share.

// A band around a point: planar distance and height difference, each
// strictly inside its limits.
struct RangeBand {
    int16_t minDistance, maxDistance;  // 0, 2
    int16_t maxHeight, minHeight;      // 4, 6
};
static_assert(sizeof(RangeBand) == 8);
// A band and the headings, in degrees, it covers (lower above upper: an arc
// across the back).
struct HeadingArc {
    RangeBand band;
    int16_t lower, upper;  // 8, 10
};
static_assert(sizeof(HeadingArc) == 12);

// Slot +156: the alert settings; 8-byte entries by attack kind follow at
// +132.
struct AlertEntry {
    int8_t kind;
    int8_t evade, arm, signal;
    uint8_t immune;
    uint8_t spare5[3];
};
static_assert(sizeof(AlertEntry) == 8);
struct TuningAlert {
    int16_t alertRange;        // 0
    int16_t extraLook;         // 2
    int16_t windowSeconds;     // 4
    int16_t lookChance;        // 6: percent
    int16_t projectileChance;  // 8
    uint8_t spare10[4];
    int16_t searchChance;       // 14
    int16_t searchPauseChance;  // 16
    uint8_t spare18[2];
    Ptr32<int16_t> singleLook;  // 20: animation indexes
    Ptr32<int16_t> lookLeft;    // 24
    Ptr32<int16_t> lookRight;   // 28
    uint8_t spare32[62];
    int8_t defaults[3];       // 94: evade, arm, signal for kinds other than 2 and 3
    int8_t kind2Defaults[3];  // 97
    uint8_t spare100;
    uint8_t immuneToAll;        // 101
    uint8_t spare102[3];
    uint8_t calmInCombat;       // 105: no projectile reactions in combat
    uint8_t spare106[2];
    int32_t lookWords[3];       // 108
    uint8_t spare120[8];
    int32_t entryCount;         // 128
    // 132: entryCount AlertEntry records.
};
static_assert(offsetof(TuningAlert, singleLook) == 20);
static_assert(offsetof(TuningAlert, defaults) == 94);
static_assert(offsetof(TuningAlert, immuneToAll) == 101);
static_assert(offsetof(TuningAlert, calmInCombat) == 105);
static_assert(offsetof(TuningAlert, lookWords) == 108);
static_assert(offsetof(TuningAlert, entryCount) == 128);
static_assert(sizeof(TuningAlert) == 132);
inline const AlertEntry* TUNING_AlertEntries(const TuningAlert* t) {
    return reinterpret_cast<const AlertEntry*>(t + 1);
}

// Slot +180: the attack records by attack kind; 8-byte entries follow at
// +76. An attack record holds its arc at +4.
struct AttackEntry {
    int8_t kind;
    uint8_t spare1[3];
    Ptr32<uint8_t> record;  // 4
};
static_assert(sizeof(AttackEntry) == 8);
struct TuningAttacks {
    // 0: the stimulus responses, by the record's stimulus bit (the picker
    // gives the order); word 6 is not one.
    int32_t responseKinds[12];
    uint8_t spare48[4];
    Ptr32<uint8_t> evadeRecord;    // 52
    Ptr32<uint8_t> counterRecord;  // 56
    int32_t watchAnimation;        // 60
    int16_t watchTicks;            // 64
    uint8_t spare66[2];
    int32_t entryCount;            // 68
    uint8_t respondWhileMoving;    // 72: stimuli are answered on the move too
    uint8_t spare73[3];
    // 76: entryCount AttackEntry records.
};
static_assert(offsetof(TuningAttacks, entryCount) == 68);
static_assert(sizeof(TuningAttacks) == 76);
inline const AttackEntry* TUNING_AttackEntries(const TuningAttacks* t) {
    return reinterpret_cast<const AttackEntry*>(t + 1);
}
// Slot +188, the signal's record: its byte at +16 makes a push a signal.
constexpr uint32_t kTuningSignalSize = 17;

enum AttackReaction : int32_t {
    kAttackNone = 0,
    kAttackEvaded = 1,
    kAttackArmed = 2,
    kAttackSignalled = 3,
    kAttackImmune = 4,
};

AttackReaction ENEMY_ReactToAttack(Instance* instance, uint8_t kind, Instance* attacker);
bool ENEMY_IsImmuneToAttack(Instance* instance, int32_t kind);
// Writes only the chances the tuning gives.
void ENEMY_GetReactionChances(int32_t* evade, int32_t* arm, int32_t* signal, Instance* instance, int32_t kind);
bool ENEMY_TryEvade(Instance* instance, uint8_t flag);
bool ENEMY_FindEvadeDirection(Vector* offset, int32_t* side, const Vector* threatMotion, Instance* instance,
                              Instance* target, float sideAngle, float distance, int32_t randomExtra,
                              int32_t directions);
int32_t ENEMY_ChooseEvadeSide(const Vector* threatMotion, Instance* instance, Instance* target);
bool AI_IsPathBlocked(Vector* offset, float heading, float distance, Instance* instance);
bool AI_IsDirectionClear(float heading, float distance, const Vector& position);
void ENEMY_ArmForcedAttack(Instance* instance, Instance* attacker, int32_t kind);
void ENEMY_StartGuardTimer(Instance* instance, int32_t seconds, uint8_t mode);
// The alert voice, played with its chance.
void ENEMY_PlayAlertVoice(Instance* instance);
void ENEMY_OnAllyAttacked(Instance* instance, Instance* victim, Instance* attacker);
void ENEMY_RollAlertReaction(float heading, Instance* instance, Instance* victim, const TuningAlert* alert,
                             float sideAngle);
bool ENEMY_TryLookAround(float heading, Instance* instance, Instance* other, const TuningAlert* alert,
                         float sideAngle);
void ENEMY_OnProjectileNear(Instance* instance, Instance* projectile, Instance* second, int32_t flags);
bool AI_IsInRangeBand(const Vector& a, const Vector& b, const RangeBand& band);
bool AI_IsHeadingInArc(const Vector& a, const Vector& rotation, const Vector& b, const HeadingArc& arc);

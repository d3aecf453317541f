#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "ai/states/state_params.h"
#include "world/instance/instance.h"

struct HitPayload;
struct TuningHealth;

// A hit reaching an enemy: who learns of it, the sneak-attack bonus, the
// tactical meter, armour, health and whether a hit reaction plays.

// Slot +204: where armour covers the enemy and how much it lets through.
struct TuningArmour {
    int16_t segment;     // 0: positive its own segment, negative a world segment, 0 none
    int16_t depth;       // 2
    int16_t width;       // 4
    int16_t planeOffset; // 6
    uint8_t classPercent[3];  // 8: classes 1, 3, 2
    uint8_t kind8Percent;     // 11
    uint8_t wholeBody;        // 12: 1: every hit counts, no zone test
    uint8_t subKindPercent[4];  // 13: class 1, sub-kinds 0 to 3
    uint8_t spare17[3];
};
static_assert(sizeof(TuningArmour) == 20);
static_assert(offsetof(TuningArmour, wholeBody) == 12);

// The bytes of slot +204 that hits read (the record's last three are
// padding here).
constexpr uint32_t kTuningArmourSize = 17;

// A hit's reaction block of the +72 settings.
struct HitReactionBlock {
    uint8_t spare0[20];
    uint8_t reacts;     // 20
    uint8_t weakHits;   // 21: reacts to hits below 1.0 damage
};

void ENEMY_OnHit(Instance* instance, const HitPayload* hit, bool reactionsAllowed);
void ENEMY_ApplyHitDamage(float* damage, Instance* instance, const Vector& direction, const HitPayload* hit);
void ENEMY_ScaleHitDamage(float* damage, Instance* instance, const HitPayload* hit);
bool ENEMY_IsHitInZone(Instance* instance, const Vector& start, const Vector& end);
bool ENEMY_CanHitReact(const HitPayload* hit, const TuningHealth* tuning, float damage);
// The voice of a hit: one of three sound pairs of the enemy's vocal variant
// by the hit's kind, played with its chance.
void ENEMY_PlayHitVoice(Instance* instance, int32_t kind);
// Perception notes the attacker a notice distance from the enemy toward it
// and below it.
void ENEMY_NoticeAttacker(Instance* instance, Instance* attacker);
struct EnemyRecord;
struct AiClock;
// The reaction window runs from start for whole seconds.
void ENEMY_StartReactionTimer(EnemyRecord* record, const AiClock& start, int32_t seconds);
// The hit reaction's request: the hit settings, the direction to the
// attacker, the hit's three handed-on words, the damage after scaling and
// the hit kind.
HitReactionRequest* ENEMY_BuildHitReaction(HitReactionRequest* out, const Vector& direction, int32_t wordA,
                                           int32_t wordB, float damage, int32_t kind, int32_t wordC,
                                           const TuningHealth* tuning);
bool ENEMY_RequestHitReaction(Instance* instance, int32_t row, HitReactionRequest* request);
// The meter gain's distance factor: near factor at the near distance and
// below, far factor at the far one and beyond; a band that is not wider
// than nothing gives the near factor.
float ENEMY_MeterDistanceFactor(float distance, float nearDistance, float farDistance, float nearFactor,
                                float farFactor);

struct ContactPoint;
// A physics contact of the enemy's geometry (its first or second one, by
// firstSide): a toucher whose shape deals damage posts the enemy a hit of
// that damage. False when nothing was posted.
bool ENEMY_OnContactDamage(Instance* instance, const ContactPoint* points, int32_t count, bool firstSide);
// A plain enemy (object type 0) struck by a fast body with an impulse past
// its tuning's limit dies, and the push goes to its ragdoll. False when
// the contact is not such a strike.
bool ENEMY_OnContactImpact(Instance* instance, const ContactPoint* points, int32_t count, bool firstSide);

// The level service's switch: the next meter update fills the meter.
void ENEMY_SetForcedMeter();

// The player's side of hits: the enemy she hit last and whether she hit
// anything.
extern InstanceRef g_playerLastEnemyHit;
extern uint8_t g_playerHitSomething;

// Prints each hit on an enemy ("Enemy NAME: hit by ...") and the health its
// damage leaves ("Enemy NAME health H"); a benchmark turns it off.
extern bool g_enemyHitNotes;

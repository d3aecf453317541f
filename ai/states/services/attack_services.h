#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Services of the attack, carry and throw states: where a target will be,
// whether a blow reaches it, and the heading arithmetic of the move modes.

// Where the target will be after t ticks. Only the player's motion is
// predicted (from the perception's smoothed velocity and turn rate): on a
// circle while she turns, else straight on.
void ENEMY_PredictTargetPosition(Instance* instance, Instance* target, Vector* out, float t);

// Clamps pair[0] into [min(a, b), max(a, b)] and pair[1] into [min(c, d),
// max(c, d)]; equal bounds leave a value alone.
void ENEMY_ClampToRanges(const float limits[4], float pair[2]);

// The heading turned by the mode's angle (pi for 2, -pi/2 for 3, +pi/2 for
// 4) and back, both wrapped to [0, 2 pi).
float ENEMY_HeadingOffsetForMode(int32_t mode, float heading);
float ENEMY_HeadingRemoveModeOffset(int32_t mode, float heading);

// out = start + velocity t, z raised by t^2 gravity / 2.
void MATH_BallisticPoint(Vector* out, float t, const Vector& start, const Vector& velocity, float gravity);

// The sphere of the radius at the bone's translation plus (-x, -y, z)
// turned by the enemy's rotation: whether either point lies inside it.
bool ENEMY_TestHitVolume(Instance* instance, int32_t bone, float radius, float x, float y, float z,
                         const Vector points[2]);

// The heading plus the target's angular motion about the centre, when that
// has the heading's sign.
float ENEMY_AngularLead(Instance* target, const Vector& centre, float heading);

// The launch velocity of ENEMY_ThrowCarried from o to p: the flight time is bisected
// between 30 and 120 ticks (gravity 3) so the speed meets the tuned speed
// without a climb steeper than 45 degrees; then scaled to that speed.
Vector ENEMY_ThrowVelocity(const Vector& from, const Vector& to, float speed);

struct InstanceRef;

// Throws the carried object at where the target will be after the lead
// time: the launch of ENEMY_ThrowVelocity at the carry tuning's throw
// speed, with a spin across the throw for a body; then the object is let go
// (ENEMY_DetachCarried) and the reference cleared. Without a carry tuning
// (no speed) it is only let go.
void ENEMY_ThrowCarried(Instance* instance, InstanceRef* object, Instance* target, float leadTime);

// The point on the target to aim at (its query-14 answer); the default and
// false when it gives none.
bool ENEMY_GetTargetAimOffset(Vector* out, Instance* target, const Vector& fallback);
// Where on the instance to aim, as an offset from its position (its answer
// to query 212); zero when it gives none.
Vector ENEMY_AimOffsetOf(Instance* target);

// ---------------------------------------------------------------------------
// The attack block's target: what it aims at, where to point, whether a
// blow or a shot reaches, and how an attack ends or chains. The block is
// kind 4 (rows 16, 17, 18, 20 and 22).

namespace stateblock {
struct Attack;
}
struct EnemyAttackRecord;
struct AttackHitVolume;
struct ProbeResult;
class PerceptionTarget;
using AttackBlock = stateblock::Attack;

// What the aim line and the shot arc probe.

// The target evaluation.
struct AttackTargetEval {
    Vector targetPoint;
    Vector aimPoint;
    Vector position;
    Vector point;
    Vector strikePoint;
    Vector companionPoint;
    Instance* target;  // null for a point
    uint8_t valid;
    uint8_t lineBlocked;
    uint8_t sidesClear;
};

// The perception slot of the block while it is valid (the slot still tracks
// the instance it tracked when the reference was made), else null.
PerceptionTarget* ENEMY_AttackSlot(const AttackBlock* block);
// The resolved target: the valid slot's instance, else the referenced
// instance while its serial matches, else null (a point).
Instance* ENEMY_GetAttackTarget(const AttackBlock* block);
// Target, aim, strike and companion points with the valid, line-blocked and
// sides-clear bytes; a stale target gives all zeros.
void ENEMY_EvalAttackTarget(AttackTargetEval* out, Instance* instance, const AttackBlock* block);
// The aim pose at the resolved target, its height in the block and the
// perception's no-probe byte (slot targets only).
void ENEMY_InitAttackTarget(Instance* instance, AttackBlock* block);
// Stores the point as the aim point, or the look point with `alternative`;
// a ballistic weapon in hand aims up its arc instead.
void ENEMY_SetAimPoint(Instance* instance, const Vector& point, const Vector& targetPosition, bool alternative);
// The aim pose of the attack and aim-line states: the pose bit of the
// animation controller with the aim point; cleared, the body stops aiming.
void ENEMY_AimAt(Instance* instance, const Vector& point, const Vector& targetPosition);
void ENEMY_ClearAimPose(Instance* instance);
// A side-to-side offset of the aim; zero while the record names no sway.
void ENEMY_AimSwayOffset(Vector* out, const AttackBlock* block, const Vector& point, Instance* instance);
// Whether the slot's target suits the attack: it is alive.
bool ENEMY_IsAttackTargetValid(const Vector& point, Instance* instance, PerceptionTarget* slot,
                               const AttackBlock* block);
// The follow-up attack of the record (aimed first, else melee) on the same
// target; false when there is none or the target is gone.
bool ENEMY_ChainAttack(Instance* instance, const AttackBlock* block);
// Mode 2 gets off the object; else a follow-up when the record allows one;
// else the recovery.
void ENEMY_EndAttack(Instance* instance, AttackBlock* block);
// The melee hit: posted to the target, the block's hit-landed and
// strike-done bytes set and the record's object event fired.
void ENEMY_DeliverMeleeHit(Instance* instance, Instance* target, AttackBlock* block);
// The strike warning (0x400A5) to the target, or to the resolved target.
void ENEMY_NotifyAttackTarget(Instance* instance, const EnemyAttackRecord* attack, Instance* target);
void ENEMY_NotifyCurrentTarget(Instance* instance, const AttackBlock* block);
// The hit volume against the evaluation's position and point.
bool ENEMY_TestHitVolumeAt(Instance* instance, const AttackHitVolume& volume, const AttackTargetEval& eval);
// The aim line from the weapon toward the target point turned by the
// spread, its end raised by vertical x 15000; its end (or hit point) goes
// to the weapon. True when it first hits a geometry of the target.
bool ENEMY_TestLineOfFire(Instance* instance, const Vector& targetPoint, Instance* target, float spread,
                          float vertical);

// What a shot asks of ENEMY_FireShot: the weapon, where and how wide it
// aims, what it does on a hit and what it may hit.
struct ShotOrder {
    Instance* weapon;
    Vector direction;
    int32_t coneDegrees;
    float damage;
    int32_t value;
    Vector targetPoint;
    Vector alternativePoint;
    Instance* target;
    uint8_t aim;
    uint8_t pointChoice;
    int16_t words[2];
    int16_t nearMiss[2];
    uint8_t nearMissChance;
};
// The enemy weapon's record as query 47 gives it: its kind (1 straight, 2
// ballistic, 3 thrown), speed, gravity, range, the bone it fires from
// (0x80 or above none), its flags (bit 0: tell it the shot is done), its
// 16-bit value and whether it fires projectile objects.
struct EnemyWeaponRecord {
    uint8_t type;
    uint8_t bone;
    int16_t speed;
    float gravity;
    float range;
    uint8_t flags;
    uint8_t projectiles;
    int16_t value;
};
const EnemyWeaponRecord* ENEMY_GetWeaponRecord(Instance* weapon);
// The weapon instance (0 first, 1 second) the enemy holds, or null.
Instance* ENEMY_GetWeapon(Instance* instance, int32_t which);
void ENEMY_FireShot(Instance* instance, const ShotOrder& order);
// Whether the weapon's path to the target is clear (straight weapons
// always are; a ballistic one traces its arc).
bool ENEMY_IsShotArcClear(Instance* instance, const Vector& targetPoint, const AttackBlock* block);
// The probe hit a geometry of the attack's target.
bool ENEMY_ProbeHitsTarget(const ProbeResult* probe, const AttackBlock* block);
// From the use request of an object position: the attack it names in mode
// 2 on its target, else no state and a fresh choice. Returns the get-on
// byte.
struct ActionRequest;
bool ENEMY_StartMountedAttack(Instance* instance, int32_t channel, const ActionRequest* use);
// Touches (0x2000007): the enemy's best target presses against it.
bool ENEMY_IsTargetCovered(Instance* instance, const void* touches);
// The arrival attack of the companion tuning (+244) on the player, mode 8,
// when the target a walk followed is she; false otherwise.
bool ENEMY_RequestMeleeOnPlayer(Instance* instance, Instance* target);
// The weapon module's muzzle (entry 15) becomes the block's alternative
// point.
void ENEMY_SetWeaponMuzzle(Instance* instance, Instance* weapon, AttackBlock* block);

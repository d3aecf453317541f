#pragma once
#include <cstdint>

#include <cstddef>

#include "ai/jobs/ai_clock.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;
class PerceptionTarget;

// Stamps the animation controller, the state machine and the tactical
// module's event clocks with the current AI time.
void ENEMY_ResetClocks(Instance* instance);
// Records the death in the saved game, so the enemy does not come back, and
// marks the instance removed.
void ENEMY_RemovePermanently(Instance* instance);
// Births an object of a loaded type at the enemy (or at one of its
// segments: negative numbers the segment of a world matrix); not exact: 110
// units higher with the enemy's rotation. Null when the type is not loaded
// or the birth fails.
Instance* ENEMY_SpawnObject(Instance* instance, int32_t objectType, int32_t segment, int32_t value, bool exact);
// True when the enemy's segment lies within the radius of the target slot's
// position; false for a negative segment, a radius of 0 or less, a segment
// the model lacks or no slot.
bool ENEMY_SegmentReachesTarget(int32_t segment, Instance* instance, float radius, const PerceptionTarget* slot);

struct PlayAnimRequest;

// Hidden: the enemy and its children are hidden and suspended, and the
// enemy senses and moves no more until it is shown again. Showing keeps its
// item hidden, and a carried object it has hidden itself.
void ENEMY_Hide(Instance* instance);
void ENEMY_Unhide(Instance* instance);
// {owner, index, start, blend, mode, flag 0, duration -1}: played until
// another state replaces it.
// The carried objects of both carry jobs are hidden or shown.
void ENEMY_HideHeldObjects(Instance* instance);
void ENEMY_ShowHeldObjects(Instance* instance);
// Free for a partner or a grab: alive, not flying, landing, getting up,
// leaping, traversing or looking round in alarm, and carrying nothing.
bool ENEMY_IsFreeForInteraction(Instance* instance);
// A direction within halfAngle degrees of the axis, at a random spin round
// it; the axis itself for 0. Draws the game's generator twice.
void AI_RandomDirectionInCone(Vector* out, const Vector& axis, float halfAngle);
// A record whose first word is a callback, or none.
struct RecordCallback {
    uint32_t (*callback)(uint32_t first, uint32_t second);
};
// The record's callback's answer; 0 without one.
uint32_t AI_CallRecordCallback(const RecordCallback* record, uint32_t first, uint32_t second);
void ENEMY_BuildPlayAnimRequest(PlayAnimRequest* request, Instance* owner, int32_t index, int32_t start,
                                int32_t blend, int32_t mode);

struct ReactionPayload;
struct NoiseRecord;
struct EnemyRecord;

// A knock-back: with a record only one from the player launches the enemy
// (and only at a speed worth the name); without one it drops from where it
// stands. Nothing for a dead enemy or one whose tuning forbids launches.
void ENEMY_Launch(Instance* instance, const ReactionPayload* record);
// Heard when the source lies nearer than the hearing range its loudness
// selects.
bool ENEMY_OnNoise(Instance* instance, const uint8_t* record);
// Seized by first (with second): a paired reaction where the tuning has one,
// else the seizer is told, and the enemy notices it.
void ENEMY_OnGrabbed(Instance* instance, Instance* first, Instance* second);
// Every world position the enemy keeps moves by the offset.
void ENEMY_Relocate(EnemyRecord* record, const Vector& offset);

// The weapon block of an enemy's ranged attack, as aiming reads it.
struct TuningWeaponAim {
    uint8_t spare0[160];
    float aimFactor;            // 160: where on the target to aim (query 212)
    uint8_t spare164[4];
    int16_t wobbleAmplitude;    // 168: world units
    int16_t wobbleHalfPeriod;   // 170: seconds
    uint8_t spare172[4];
    float heightTolerance;      // 176: negative: none
};
static_assert(offsetof(TuningWeaponAim, aimFactor) == 160);
static_assert(offsetof(TuningWeaponAim, wobbleAmplitude) == 168);
static_assert(offsetof(TuningWeaponAim, heightTolerance) == 176);

// The firing record of a ranged attack state, as aiming reads it.
struct EnemyFiringRecord {
    uint8_t spare0[80];
    Ptr32<const TuningWeaponAim> weapon;  // 80
    uint8_t spare84[4];
    int32_t aimKind;                      // 88: 0 to 2 the tracked point, 3 the second point
    uint8_t spare92[60];
    AiClock wobbleStart;                  // 152
    uint8_t spare160[24];
    float referenceHeight;                // 184
};
static_assert(offsetof(EnemyFiringRecord, weapon) == 80);
static_assert(offsetof(EnemyFiringRecord, aimKind) == 88);
static_assert(offsetof(EnemyFiringRecord, wobbleStart) == 152);
static_assert(offsetof(EnemyFiringRecord, referenceHeight) == 184);

class PerceptionTarget;
// The weapon's sway: across the line of fire, from side to side over twice
// the half period; zero without a weapon that sways.
void ENEMY_GetAimOffset(Vector* out, const EnemyFiringRecord* firing, const Vector& aimPoint, Instance* instance);
// Where to shoot at the target of the slot: its tracked (or, for aim kind
// 3, second) point, the sway, the target's own aim offset, kept within the
// weapon's height tolerance. False, out untouched, without a slot or for an
// aim kind above 3.
bool ENEMY_GetAimPoint(Vector* out, Instance* instance, PerceptionTarget* slot, const EnemyFiringRecord* firing);
// A point the enemy may go to: inside its tactical zone, its wave's area
// and near its group's leader.
bool ENEMY_IsPointAllowed(Instance* instance, const Vector& point, const Vector& reference);
// The same measured from its best target, or from itself without one.
bool ENEMY_IsPointAllowedForTarget(Instance* instance, const Vector& point);
// Some attack the attack chooser draws from (tuning +100 to +120 and +140)
// has weight.
bool ENEMY_HasAttackWeights(Instance* instance);
// Some attack that reaches its target wherever it is (tuning +88 to +96,
// +132, +136) has weight: such an enemy counts as reaching any target.
bool ENEMY_HasForcedReach(Instance* instance);
// The start table's entry for the node type, -1 outside the table.
int16_t ENEMY_GetStartDefaultPriority(int32_t type, Instance* instance);

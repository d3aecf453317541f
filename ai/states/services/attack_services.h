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

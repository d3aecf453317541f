#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct Matrix;

// How a turret turns: its two angles within their limits, the turning
// animation or sounds, the controllers that show the angles, the
// rate-limited turn toward a wanted aim with random sway, the target search
// and the firing cone of automatic turrets, and the operator's seat.

constexpr float kTenthDegree = 0.0017453294f;

// Turns by the given steps within the limits; answers whether the yaw moved
// by more than a degree unclamped and the pitch was not clamped.
bool PHYSOB_RotateWithLimits(Instance* turret, float dYaw, float dPitch);
// Turns toward the wanted angles at the rates the target's speed picks.
bool PHYSOB_AimTurret(Instance* turret, float wantedYaw, float wantedPitch, float targetSpeed);
// Whether the point lies within the target limits; heading receives its
// heading in the aiming frame.
bool PHYSOB_TurretTargetInLimits(Instance* turret, const Vector& point, float* heading);
// The yaw, pitch and speed to aim at target (null: the current target and
// the stored aim point).
bool PHYSOB_TurretAimAngles(Instance* turret, float* yaw, float* pitch, float* speed, Instance* target);
Instance* PHYSOB_TurretFindTarget(Instance* turret);
void PHYSOB_TurretTrackTarget(Instance* turret);
void PHYSOB_TurretFireDecision(Instance* turret);
void PHYSOB_TurretSeat(Instance* turret, Vector* position, Matrix* orientation);
// The player's view down a barrel she mans: where a shot would end goes to
// her record's turret aim point. An operator that is gone is let go.
void PHYSOB_TurretPlayerAim(Instance* turret);
// The point v taken into the turret's aiming frame, from the origin.
Vector PHYSOB_TurretLocal(Instance* turret, const Vector& point, const Vector& origin);

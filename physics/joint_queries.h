#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/constraint_row.h"

struct PhysicsJoint;

// What a joint computes from its bodies' current state: angles, offsets and
// rates (angles in (−π, π], 0 in the pose the joint was made in), and the
// per-step entry points through which the island solver runs a joint.

float PHYS_GetHingeAngle(const PhysicsJoint* joint);
float PHYS_GetHingeRate(const PhysicsJoint* joint);
float PHYS_GetSliderPosition(const PhysicsJoint* joint);
float PHYS_GetSliderRate(const PhysicsJoint* joint);
float PHYS_GetPlanarOffset1(const PhysicsJoint* joint);
float PHYS_GetPlanarOffset2(const PhysicsJoint* joint);
float PHYS_GetPlanarRate1(const PhysicsJoint* joint);
float PHYS_GetPlanarRate2(const PhysicsJoint* joint);
float PHYS_GetPlanarSpinRate(const PhysicsJoint* joint);
float PHYS_GetUniversalAngle1(const PhysicsJoint* joint);
float PHYS_GetUniversalAngle2(const PhysicsJoint* joint);
float PHYS_GetUniversalRate1(const PhysicsJoint* joint);
float PHYS_GetSlidingUniversalOffset(const PhysicsJoint* joint);
float PHYS_GetSlidingUniversalAngle2(const PhysicsJoint* joint);
float PHYS_GetSlidingUniversalRate(const PhysicsJoint* joint);
float PHYS_GetSlidingUniversalSpinRate1(const PhysicsJoint* joint);
float PHYS_GetSlidingUniversalSpinRate2(const PhysicsJoint* joint);
// World anchor 2 minus world anchor 1, their velocities' difference, and
// body 2's spin minus body 1's.
Vector PHYS_GetJointAnchorOffset(const PhysicsJoint* joint);
Vector PHYS_GetJointAnchorVelocity(const PhysicsJoint* joint);
Vector PHYS_GetJointRelativeSpin(const PhysicsJoint* joint);
// The pulley's anchor velocities along their segments; 0 for a segment
// near zero.
float PHYS_GetPulleyRate1(const PhysicsJoint* joint);
float PHYS_GetPulleyRate2(const PhysicsJoint* joint);

// The running angle that equals measured modulo 2π and lies within π of
// running, so that a gear end keeps counting whole turns.
float PHYS_UnwrapAngle(float running, float measured);

// The limit pass, once per step before the rows: scales the stored impulses
// by warmStart, keeps each limit slot's value and state, reports reached
// limits to the world's limit callback, and leaves in activeRows the number
// of rows the joint builds this step.
void PHYS_UpdateJointLimits(PhysicsJoint* joint, const StepInfo& step);
// Writes the joint's activeRows rows from firstRow on through its type's
// builder; answers how many.
int32_t PHYS_BuildJointRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                            float* high, int32_t firstRow, const StepInfo& step);

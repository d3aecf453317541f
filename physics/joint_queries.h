#pragma once
#include <cstdint>

#include "physics/constraint_row.h"

struct PhysicsJoint;

// The per-step entry points through which the island solver runs a joint.

// The limit pass: afterwards the joint's activeRows holds the number of rows
// it builds this step.
void PHYS_UpdateJointLimits(PhysicsJoint* joint, const StepInfo& step);
// Writes the joint's activeRows rows from firstRow on; answers how many.
int32_t PHYS_BuildJointRows(PhysicsJoint* joint, JacobianRow* rows, float* error, float* targetVelocity, float* low,
                            float* high, int32_t firstRow, const StepInfo& step);

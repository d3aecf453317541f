#include "physics/joint_queries.h"

#include "physics/physics_joint.h"

// The joint types' rows come later: until then a joint builds no rows, and
// only joins its bodies into one island.

void PHYS_UpdateJointLimits(PhysicsJoint* joint, const StepInfo&) {
    joint->activeRows = 0;
}

int32_t PHYS_BuildJointRows(PhysicsJoint*, JacobianRow*, float*, float*, float*, float*, int32_t, const StepInfo&) {
    return 0;
}

#pragma once
#include <gtest/gtest.h>

#include <cfloat>

#include "physics/joint_queries.h"
#include "physics/physics_joint.h"
#include "tests/physics/physics_test_kit.h"

// One step's limit pass and rows of a single joint, outside the solver:
// the arrays zero-filled as the solver hands them over.
struct JointRows {
    JacobianRow rows[6];
    float error[6], velocity[6], low[6], high[6];
    int32_t count;
};

constexpr float kLargestFloat = FLT_MAX;

// dt 1, depth allowance 1, error reduction 0.1.
constexpr StepInfo kJointStep{1.0f, 1.0f, 0.1f, 10.0f};

inline JointRows BuildJointRows(PhysicsJoint* joint, const StepInfo& step = kJointStep) {
    JointRows r{};
    PHYS_UpdateJointLimits(joint, step);
    r.count = PHYS_BuildJointRows(joint, r.rows, r.error, r.velocity, r.low, r.high, 0, step);
    EXPECT_EQ(r.count, joint->activeRows);
    return r;
}

inline Quaternion TurnAbout(const Vector& axis, float angle) {
    Quaternion q;
    q.FromAxisAngle(axis, angle);
    return q;
}

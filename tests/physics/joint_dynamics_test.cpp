// Whole steps of jointed bodies against closed forms (gravity −3, dt 1,
// five world iterations).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/joint_rows.h"
#include "physics/vector_ops.h"
#include "tests/physics/joint_test_kit.h"

namespace {

const Vector kZero(0, 0, 0);
const Vector kX(1, 0, 0), kZ(0, 0, 1);
const BodySleepParams kNeverSleep{0.01f, 0.01f, 0};

float Distance(const Vector& a, const Vector& b) {
    return std::sqrt(PHYS_LengthSquared(PHYS_Sub(a, b)));
}

// A sphere of mass 1 and radius 10 hung 300 units below a hinge swings
// with the period of a simple pendulum, 2π·√(300 / 3) frames (its own
// inertia lengthens that by 0.02 %, a swing of 5° by 0.05 %). The solver
// starts cold: for a body this light in inertia on so long a lever, five
// iterations of the first steps leave the anchor open, which the warm
// start closes within the first swing; from then on it holds.
TEST_F(PhysicsWorldTest, AHingedPendulumSwingsWithItsPeriod) {
    const float start = 5.0f * 3.14159265f / 180.0f;
    RigidBody* bob = SphereBody(10.0f, 1.0f, Vector(0, 300 * std::sin(start), -300 * std::cos(start)));
    PHYS_SetBodySleepParams(bob, kNeverSleep);
    PhysicsJoint* hinge = PHYS_CreateJoint(world);
    PHYS_InitHingeJoint(hinge, nullptr, bob, kZero, kX);
    std::vector<float> crossings;
    float previous = bob->position.y, worst = 0.0f;
    for (int frame = 1; frame <= 400; ++frame) {
        PHYS_StepWorld(world, 1.0f, 0);
        const float y = bob->position.y;
        if (previous > 0.0f && y <= 0.0f) crossings.push_back(float(frame) - y / (y - previous));
        previous = y;
        if (frame > 63) worst = std::max(worst, Distance(PHYS_GetJointAnchor2(hinge), kZero));
    }
    ASSERT_GE(crossings.size(), 5u);
    const float period = (crossings.back() - crossings.front()) / float(crossings.size() - 1);
    EXPECT_NEAR(period, 62.83f, 0.02f * 62.83f);
    EXPECT_LT(worst, 0.5f);
    // It swings about the hinge's axis only.
    EXPECT_NEAR(bob->position.x, 0.0f, 0.01f);
}

// A rope catches a body falling from beside its anchor and never lets it
// beyond its length (plus a unit); it ends up hanging at that length.
TEST_F(PhysicsWorldTest, ARopeCatchesAFallingBody) {
    RigidBody* body = SphereBody(10.0f, 1.0f, Vector(50, 0, 0));
    PHYS_SetBodySleepParams(body, kNeverSleep);
    PhysicsJoint* rope = PHYS_CreateJoint(world);
    PHYS_InitRopeJoint(rope, nullptr, body, kZero, body->position, 300.0f);
    float farthest = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        PHYS_StepWorld(world, 1.0f, 0);
        farthest = std::max(farthest, Distance(body->position, kZero));
    }
    EXPECT_LE(farthest, 301.0f);
    EXPECT_GT(Distance(body->position, kZero), 295.0f);
}

// A body resting on the ground under a slack rope feels nothing of it.
TEST_F(PhysicsWorldTest, ASlackRopeLeavesARestingBodyAlone) {
    StaticPlane(kZ, 0.0f);
    RigidBody* body = SphereBody(10.0f, 1.0f, Vector(0, 0, 10));
    PhysicsJoint* rope = PHYS_CreateJoint(world);
    PHYS_InitRopeJoint(rope, nullptr, body, Vector(0, 0, 100), body->position, 300.0f);
    PHYS_SetJointCollision(rope, true);  // a body held to the world meets the world only so
    for (int frame = 0; frame < 60; ++frame) {
        PHYS_StepWorld(world, 1.0f, 0);
        ASSERT_EQ(PHYS_GetJointImpulse(rope), 0.0f) << frame;
        ExpectVector(kZero, rope->force);
    }
    EXPECT_NEAR(body->position.z, 10.0f, 1.0f);
}

// A slider on a line falling at 0.8 slides down it without friction: its
// travel is that of an acceleration of 3 × 0.8, and it stays on the line.
TEST_F(PhysicsWorldTest, ASliderKeepsItsBodyOnItsLine) {
    const Vector axis(0.6f, 0.0f, -0.8f);
    RigidBody* body = BoxBody(Vector(20, 20, 20), 5.0f, kZero);
    PHYS_SetBodySleepParams(body, kNeverSleep);
    PhysicsJoint* slider = PHYS_CreateJoint(world);
    PHYS_InitSliderJoint(slider, nullptr, body, kZero, axis);
    float worst = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        PHYS_StepWorld(world, 1.0f, 0);
        const float along = PHYS_Dot(body->position, axis);
        worst = std::max(worst, Distance(body->position, PHYS_Scale(axis, along)));
    }
    EXPECT_LT(worst, 0.5f);
    // Sixty steps of semi-implicit Euler: 2.4 × (1 + 2 + … + 60).
    EXPECT_NEAR(PHYS_GetSliderPosition(slider), 2.4f * 1830.0f, 0.02f * 2.4f * 1830.0f);
}

// Five links of 40 units on ball joints, the first to the world, let go 10°
// from hanging: with 20 iterations asked for, every joint holds its links
// together within a unit all the way.
TEST_F(PhysicsWorldTest, AChainOfBallJointsHoldsItsLinks) {
    constexpr int kLinks = 5;
    const float tilt = 10.0f * 3.14159265f / 180.0f;
    const Vector down(std::sin(tilt), 0.0f, -std::cos(tilt));
    std::vector<PhysicsJoint*> joints;
    RigidBody* previous = nullptr;
    const Quaternion q = TurnAbout(Vector(0, 1, 0), -tilt);
    for (int k = 0; k < kLinks; ++k) {
        RigidBody* link = BoxBody(Vector(4, 4, 40), 1.0f, PHYS_Scale(down, 40.0f * float(k) + 20.0f), q);
        PHYS_SetBodySleepParams(link, kNeverSleep);
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        PHYS_InitBallJoint(joint, previous, link, PHYS_Scale(down, 40.0f * float(k)));
        PHYS_SetJointIterations(joint, 20);
        joints.push_back(joint);
        previous = link;
    }
    float worst = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        PHYS_StepWorld(world, 1.0f, 0);
        for (const PhysicsJoint* joint : joints)
            worst = std::max(worst, Distance(PHYS_GetJointAnchor(joint), PHYS_GetJointAnchor2(joint)));
    }
    EXPECT_LT(worst, 1.0f);
    // And it hangs: the last link's far end is below the first joint.
    EXPECT_LT(previous->position.z, -150.0f);
}

}  // namespace

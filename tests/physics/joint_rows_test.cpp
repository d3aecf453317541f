// The rows each joint type hands the solver, read one step at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/coupled_joints.h"
#include "physics/joint_rows.h"
#include "physics/vector_ops.h"
#include "tests/physics/joint_test_kit.h"

namespace {

const Vector kZero(0, 0, 0);
const Vector kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

void ExpectBounds(const JointRows& r, int32_t row, float error, float velocity, float low, float high) {
    SCOPED_TRACE(row);
    EXPECT_NEAR(r.error[row], error, 1e-5f);
    EXPECT_FLOAT_EQ(r.velocity[row], velocity);
    EXPECT_EQ(r.low[row], low);
    EXPECT_EQ(r.high[row], high);
}

class JointRowsTest : public PhysicsWorldTest {
public:
    RigidBody* Ball(const Vector& at) { return SphereBody(1.0f, 1.0f, at); }

    // A hinge about world z from the world (or from a) to b at the origin,
    // b turned by angle.
    PhysicsJoint* Hinge(RigidBody* a, RigidBody* b, float angle) {
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        PHYS_InitHingeJoint(joint, a, b, kZero, kZ);
        PHYS_SetBodyQuaternion(b, TurnAbout(kZ, angle));
        return joint;
    }
};

TEST(PerpendicularBasisTest, GivesTwoUnitVectorsCompletingTheFrame) {
    const struct { Vector v, p, q; } cases[] = {{kZ, kX, kY}, {kX, Vector(0, -1, 0), Vector(0, 0, -1)}};
    for (const auto& c : cases) {
        Vector p, q;
        PHYS_PerpendicularBasis(c.v, &p, &q);
        ExpectVector(c.p, p);
        ExpectVector(c.q, q);
    }
}

// The hinge holds its anchors together (three rows) and its axes parallel
// (two); a motor adds one row driving the turn about the axis.
TEST_F(JointRowsTest, AHingeMotorDrivesTheSpinAboutItsAxis) {
    PhysicsJoint* hinge = Hinge(nullptr, Ball(kZero), 0.0f);
    EXPECT_EQ(BuildJointRows(hinge).count, 5);
    PHYS_EnableJointMotor(hinge, 0, true);
    PHYS_SetJointMotorTarget(hinge, 0, 0.3f);
    PHYS_SetJointMotorMaxForce(hinge, 0, 40.0f);
    const JointRows r = BuildJointRows(hinge);
    ASSERT_EQ(r.count, 6);
    for (int row = 0; row < 5; ++row) ExpectBounds(r, row, 0.0f, 0.0f, -kLargestFloat, kLargestFloat);
    ExpectVector(kX, r.rows[0].linear2);
    ExpectVector(kZ, r.rows[5].angular2);
    ExpectVector(kZero, r.rows[5].linear2);
    ExpectBounds(r, 5, 0.0f, 0.3f, -40.0f, 40.0f);
}

// A hinge standing below its low limit [0.2, 1] with its motor on: a motor
// pushing away from the limit puts its torque straight on the bodies and
// the limit row only pushes; with the default (largest) force bound the
// plain motor row is built instead.
TEST_F(JointRowsTest, AMotorPushingAwayFromItsLimitActsDirectly) {
    const struct {
        float target, maxForce;
        float error, velocity, low, high;
        float torque;  // on body 2 about z
    } cases[] = {
        {0.5f, 50.0f, -0.165f, 0.0f, 0.0f, kLargestFloat, 50.0f},
        {0.5f, kLargestFloat, 0.0f, 0.5f, -kLargestFloat, kLargestFloat, 0.0f},
        {-0.5f, 50.0f, -0.165f, 0.0f, -50.0f, kLargestFloat, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        RigidBody* a = Ball(Vector(-5, 0, 0));
        RigidBody* b = Ball(Vector(5, 0, 0));
        PhysicsJoint* hinge = Hinge(a, b, 0.0f);
        PHYS_SetJointLimits(hinge, 0, 0.2f, 1.0f);
        PHYS_EnableJointLimit(hinge, 0, true);
        PHYS_EnableJointMotor(hinge, 0, true);
        PHYS_SetJointMotorTarget(hinge, 0, c.target);
        PHYS_SetJointMotorMaxForce(hinge, 0, c.maxForce);
        const JointRows r = BuildJointRows(hinge);
        ASSERT_EQ(r.count, 6);
        ExpectBounds(r, 5, c.error, c.velocity, c.low, c.high);
        ExpectVector(Vector(0, 0, -1), r.rows[5].angular1);
        ExpectVector(Vector(0, 0, c.torque), b->stepTorque);
        ExpectVector(Vector(0, 0, -c.torque), a->stepTorque);
        PHYS_DestroyBody(world, a);
        PHYS_DestroyBody(world, b);
    }
}

// Anticipation narrows the limits by the motor target times the inverse
// error reduction: with limits [-1, 1], target 0.2 and 10, the high limit
// becomes -1, so any angle above -1 stands at the high limit.
TEST_F(JointRowsTest, AnticipatedLimitsNarrowByTheMotorsTravel) {
    const struct {
        bool anticipate;
        float angle;
        float error, velocity, low, high;
    } cases[] = {
        {true, 0.0f, -1.035f, 0.0f, -kLargestFloat, 100.0f},
        {true, -0.9f, -1.935f, 0.0f, -kLargestFloat, 100.0f},
        {true, -1.2f, -0.165f, 0.0f, 0.0f, kLargestFloat},
        {false, 0.0f, 0.0f, 0.2f, -100.0f, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        RigidBody* body = Ball(kZero);
        PhysicsJoint* hinge = Hinge(nullptr, body, c.angle);
        PHYS_SetJointLimits(hinge, 0, -1.0f, 1.0f);
        PHYS_EnableJointLimit(hinge, 0, true);
        PHYS_EnableJointMotor(hinge, 0, true);
        PHYS_SetJointMotorTarget(hinge, 0, 0.2f);
        PHYS_SetJointMotorMaxForce(hinge, 0, 100.0f);
        PHYS_SetJointLimitAnticipation(hinge, c.anticipate);
        const JointRows r = BuildJointRows(hinge);
        ExpectBounds(r, 5, c.error, c.velocity, c.low, c.high);
        PHYS_DestroyBody(world, body);
    }
}

// A rope only pulls: slack, its row allows no force toward the anchor.
TEST_F(JointRowsTest, ASlackRopeExertsNothing) {
    PhysicsJoint* rope = PHYS_CreateJoint(world);
    PHYS_InitRopeJoint(rope, nullptr, Ball(kX), kZero, kX, 2.0f);
    const JointRows r = BuildJointRows(rope);
    ASSERT_EQ(r.count, 1);
    ExpectVector(kX, r.rows[0].linear2);
    ExpectBounds(r, 0, -1.0f, 0.0f, -kLargestFloat, 0.0f);
}

TEST_F(JointRowsTest, ARopeOfNoLengthTakesAThousandth) {
    RigidBody* body = Ball(kZero);
    PHYS_SetBodyName(body, "knot");
    PhysicsJoint* rope = PHYS_CreateJoint(world);
    PHYS_InitRopeJoint(rope, nullptr, body, kZero, Vector(0.0005f, 0, 0), 0.0f);
    EXPECT_STREQ(g_physicsWarningText, "Rope length too short = 0.0005 on knot");
    EXPECT_FLOAT_EQ(rope->length, 0.001f);
    // Coincident ends pull along world x.
    PhysicsJoint* knot = PHYS_CreateJoint(world);
    PHYS_InitRopeJoint(knot, nullptr, body, kZero, kZero, 5.0f);
    ExpectVector(kX, BuildJointRows(knot).rows[0].linear2);
}

// A pulley segment of no length pulls along world x, as a rope does,
// instead of along a direction of NaNs.
TEST_F(JointRowsTest, APulleySegmentOfNoLengthPullsAlongX) {
    RigidBody* a = Ball(Vector(0, 0, 50));
    RigidBody* b = Ball(Vector(30, 0, 0));
    PhysicsJoint* pulley = PHYS_CreateJoint(world);
    PHYS_InitPulleyJoint(pulley, a, b, Vector(0, 0, 50), Vector(0, 0, 50), Vector(30, 0, 100), Vector(30, 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(pulley->length, 100.0f);
    const JointRows r = BuildJointRows(pulley);
    ASSERT_EQ(r.count, 1);
    ExpectVector(Vector(2, 0, 0), r.rows[0].linear1);
    ExpectVector(Vector(0, 0, -1), r.rows[0].linear2);
    ExpectBounds(r, 0, 0.0f, 0.0f, -kLargestFloat, 0.0f);
    EXPECT_EQ(PHYS_GetPulleyRate1(pulley), 0.0f);
}

// A planar joint's reached limit adds its row (along the plane's second
// axis), acting at anchor 2.
TEST_F(JointRowsTest, APlanarLimitReachedAddsItsRow) {
    RigidBody* body = Ball(Vector(0, 8, 0));
    PhysicsJoint* planar = PHYS_CreateJoint(world);
    PHYS_InitPlanarJoint(planar, nullptr, body, Vector(0, 8, 0), kX, kY);
    PHYS_SetJointWorldAnchor(planar, kZero);
    PHYS_SetJointLimits(planar, 1, -5.0f, 5.0f);
    PHYS_EnableJointLimit(planar, 1, true);
    const JointRows r = BuildJointRows(planar);
    ASSERT_EQ(r.count, 4);
    ExpectVector(kY, r.rows[3].linear2);
    // 8 beyond the anchor, 3 beyond the limit, less the depth allowance.
    ExpectBounds(r, 3, 2.0f, 0.0f, -kLargestFloat, 0.0f);
}

// The angular joint locks the relative orientation; its motors drive the
// world components of the anchors' offset.
TEST_F(JointRowsTest, AnAngularJointsMotorDrivesAlongAWorldAxis) {
    PhysicsJoint* angular = PHYS_CreateJoint(world);
    PHYS_InitAngularJoint(angular, nullptr, Ball(kZero), kZero);
    EXPECT_EQ(BuildJointRows(angular).count, 3);
    PHYS_EnableJointMotor(angular, 2, true);
    PHYS_SetJointMotorTarget(angular, 2, 0.5f);
    PHYS_SetJointMotorMaxForce(angular, 2, 100.0f);
    const JointRows r = BuildJointRows(angular);
    ASSERT_EQ(r.count, 4);
    ExpectVector(kZ, r.rows[3].linear2);
    ExpectBounds(r, 3, 0.0f, 0.5f, -100.0f, 100.0f);
}

// Joint B is held at ratio times joint A, both counted as running angles.
TEST_F(JointRowsTest, AGearHoldsItsSecondHingeAtRatioTimesTheFirst) {
    RigidBody* a = Ball(kZero);
    RigidBody* b = Ball(Vector(50, 0, 0));
    PhysicsJoint* hingeA = Hinge(nullptr, a, 0.5f);
    PhysicsJoint* hingeB = PHYS_CreateJoint(world);
    PHYS_InitHingeJoint(hingeB, nullptr, b, Vector(50, 0, 0), kZ);
    PhysicsJoint* gear = PHYS_CreateJoint(world);
    PHYS_InitGearJoint(gear, hingeA, hingeB, -2.0f);
    const struct {
        float angleA, angleB, error;
    } cases[] = {{0.5f, -1.0f, 0.0f}, {0.5f, -0.6f, 0.4f}, {1.5f, -3.0f, 0.0f}, {3.0f, -0.6f, 5.4f}};
    for (const auto& c : cases) {
        PHYS_SetBodyQuaternion(a, TurnAbout(kZ, c.angleA));
        PHYS_SetBodyQuaternion(b, TurnAbout(kZ, c.angleB));
        const JointRows r = BuildJointRows(gear);
        ASSERT_EQ(r.count, 1);
        EXPECT_NEAR(r.error[0], c.error, 1e-5f) << c.angleA << " " << c.angleB;
        ExpectVector(Vector(0, 0, 2), r.rows[0].angular1, 1e-6f);
        ExpectVector(kZ, r.rows[0].angular2, 1e-6f);
    }
    // Past π the running angle goes on, with no jump of a turn.
    PHYS_SetBodyQuaternion(a, TurnAbout(kZ, 3.2415927f));
    BuildJointRows(gear);
    EXPECT_NEAR(gear->param1, 3.2415927f, 1e-5f);
}

TEST_F(JointRowsTest, ATargetWithoutDirectionHoldsAlongTheWorldAxes) {
    struct Pose {
        static void Still(TargetPose* out, PhysicsJoint*, float) {
            *out = TargetPose{kZero, Quaternion(0, 0, 0, 1), kZero, 5.0f, -1.0f, 1.0f, 30.0f, 20.0f};
        }
        static void AlongX(TargetPose* out, PhysicsJoint*, float) {
            *out = TargetPose{kZero, Quaternion(0, 0, 0, 1), kX, 5.0f, -1.0f, 1.0f, 30.0f, 20.0f};
        }
    };
    RigidBody* body = Ball(Vector(3, 4, 5));
    PHYS_SetBodyLinearVel(body, Vector(1, 2, 3));
    PhysicsJoint* target = PHYS_CreateJoint(world);
    PHYS_InitTargetJoint(target, body, Vector(3, 4, 5), Pose::Still);
    JointRows r = BuildJointRows(target);
    ASSERT_EQ(r.count, 6);
    const Vector axes[3] = {kX, kY, kZ};
    const float offset[3] = {3, 4, 5};
    for (int k = 0; k < 3; ++k) {
        ExpectVector(axes[k], r.rows[k].linear2);
        ExpectBounds(r, k, offset[k], 0.0f, -30.0f, 30.0f);
        ExpectBounds(r, 3 + k, 0.0f, 0.0f, -20.0f, 20.0f);
    }
    EXPECT_EQ(PHYS_GetJointDriveTarget(target), 0.0f);
    target->targetCallback = Pose::AlongX;
    r = BuildJointRows(target);
    ExpectVector(kX, r.rows[0].linear2);
    ExpectBounds(r, 0, 3.0f, 5.0f, -1.0f, 1.0f);
    // The other rows along (0, -1, 0) and (0, 0, -1).
    ExpectBounds(r, 1, -4.0f, 0.0f, -30.0f, 30.0f);
    ExpectBounds(r, 2, -5.0f, 0.0f, -30.0f, 30.0f);
    EXPECT_FLOAT_EQ(PHYS_GetJointDriveTarget(target), 1.0f);
}

TEST_F(JointRowsTest, ASwingTwistConeIsStoredAsItsCosine) {
    const struct { float cone, stored; } cases[] = {{2.0f, 0.0871557f}, {-0.3f, 1.0f}, {0.5f, 0.8775826f}};
    for (const auto& c : cases) {
        RigidBody* body = Ball(kZero);
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        PHYS_InitSwingTwistJoint(joint, SwingTwistParams{kZero, kZ, kZ, nullptr, body, c.cone, -0.5f, 0.5f, 3.0f});
        EXPECT_NEAR(joint->limits[0].low, c.stored, 1e-6f) << c.cone;
        PHYS_DestroyBody(world, body);
    }
}

// The swing row limits the cone, except near anti-parallel axes, where the
// swing direction means nothing and the row only rubs.
TEST_F(JointRowsTest, ASwingLimitHoldsOnlyAwayFromOppositeAxes) {
    const struct {
        Vector childAxis;
        int32_t state;
        float low;
    } cases[] = {{kX, 1, 0.0f}, {Vector(0, 0, -1), 0, -3.0f}, {kZ, 0, -3.0f}};
    for (const auto& c : cases) {
        RigidBody* body = Ball(kZero);
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        PHYS_InitSwingTwistJoint(joint,
                                 SwingTwistParams{kZero, kZ, c.childAxis, nullptr, body, 0.5f, -0.5f, 0.5f, 3.0f});
        const JointRows r = BuildJointRows(joint);
        ASSERT_EQ(r.count, 6);
        EXPECT_EQ(joint->limits[0].state, c.state);
        EXPECT_EQ(r.low[3], c.low);
        PHYS_DestroyBody(world, body);
    }
}

// With no force its motors may use, the anchor pair leaves the body to
// fall as if free; with the default force bound it holds it.
TEST_F(JointRowsTest, AnAnchorPairWithoutForceExertsNothing) {
    const struct { float maxForce, speed; } cases[] = {{0.0f, -30.0f}, {kLargestFloat, 0.0f}};
    for (const auto& c : cases) {
        RigidBody* body = Ball(Vector(0, 0, 100));
        PhysicsJoint* pair = PHYS_CreateJoint(world);
        PHYS_InitAnchorPairJoint(pair, nullptr, body, Vector(0, 0, 100), Vector(0, 0, 100));
        for (int axis = 0; axis < 3; ++axis) PHYS_SetJointMotorMaxForce(pair, axis, c.maxForce);
        for (int step = 0; step < 10; ++step) PHYS_StepWorld(world, 1.0f, 0);
        EXPECT_NEAR(PHYS_GetBodyLinearVel(body).z, c.speed, 1e-3f) << c.maxForce;
        PHYS_DestroyBody(world, body);
    }
}

}  // namespace

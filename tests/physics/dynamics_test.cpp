// Whole steps against closed forms, with gravity −3, dt 1 and the bounce
// threshold at 5 as the game sets them: free fall, a bounce off a plane,
// friction on a slope, and a stack at rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics/contact.h"
#include "tests/physics/physics_test_kit.h"

namespace {

class DynamicsTest : public PhysicsWorldTest {
public:
    DynamicsTest() : PhysicsWorldTest(PhysicsLimits{16, 24, 4, 64, 8, 1, 1}) { PHYS_SetBounceThreshold(world, 5.0f); }
};

// Symplectic Euler from rest: after n steps v = g·n and the body has
// fallen g·(1 + 2 + … + n) = 1.5·n·(n + 1); integers, so exactly.
TEST_F(DynamicsTest, AFallingBodyFollowsTheStepwiseClosedForm) {
    RigidBody* body = SphereBody(5.0f, 2.0f, Vector(0, 0, 1000));
    for (int n = 1; n <= 20; ++n) {
        PHYS_StepWorld(world, 1.0f, 0);
        EXPECT_EQ(PHYS_GetBodyLinearVel(body).z, -3.0f * n) << n;
        EXPECT_EQ(PHYS_GetBodyPosition(body).z, 1000.0f - 1.5f * n * (n + 1)) << n;
    }
    ExpectVector(Vector(0, 0, 0), PHYS_GetBodyAngularVel(body));
}

// Dropped so that it touches the plane exactly when it arrives at 30 a
// frame (165 = 1.5·10·11 above it): with a bounce of 0.5 it leaves at 15
// and, by energy, rises to a quarter of its drop. At 3 a frame, below the
// threshold, it stays down.
TEST_F(DynamicsTest, ASphereBouncesOffAPlaneOnlyAboveTheThreshold) {
    struct Case {
        float drop;     // of the sphere's bottom above the plane
        int steps;      // to arrive
        float arrival;  // speed
        float reboundShare;
    };
    const Case cases[] = {{165.0f, 10, 30.0f, 0.25f}, {1.5f, 1, 3.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        PHYS_ClearWorld(world);
        CollisionGeometry* plane = StaticPlane(Vector(0, 0, 1), 0.0f);
        PHYS_SetGeomBounce(plane, 0.5f);
        RigidBody* ball = SphereBody(10.0f, 1.0f, Vector(0, 0, 10.0f + c.drop));
        PHYS_SetGeomBounce(PHYS_GetBodyFirstGeom(ball), 0.5f);
        for (int n = 0; n < c.steps; ++n) PHYS_StepWorld(world, 1.0f, 0);
        ASSERT_EQ(PHYS_GetBodyLinearVel(ball).z, -c.arrival);
        float highest = 0.0f;
        for (int n = 0; n < 40; ++n) {
            PHYS_StepWorld(world, 1.0f, 0);
            highest = std::max(highest, PHYS_GetBodyPosition(ball).z - 10.0f);
        }
        EXPECT_NEAR(highest, c.reboundShare * c.drop, 0.1f * c.reboundShare * c.drop + 0.5f);
    }
}

// On a 30° slope, sliding wants tan 30° ≈ 0.58 of the normal force: a box
// of friction 1 stays, one of 0.1 slides down the slope.
TEST_F(DynamicsTest, ABoxHoldsOnASlopeOnlyWithEnoughFriction) {
    struct Case {
        float friction;
        bool slides;
    };
    const float s = 0.5f, c = std::sqrt(3.0f) / 2.0f;  // sin and cos of 30°
    const Vector up(-s, 0.0f, c);                      // the slope falls toward −x
    for (const Case& test : {Case{1.0f, false}, Case{0.1f, true}}) {
        SCOPED_TRACE(test.friction);
        PHYS_ClearWorld(world);
        StaticPlane(up, 0.0f);
        Quaternion tilt;
        tilt.FromAxisAngle(Vector(0, 1, 0), -3.1415927f / 6.0f);
        // Resting 0.5 deep, within the depth allowance.
        RigidBody* box = BoxBody(Vector(40, 40, 40), 5.0f, Vector(up.x * 19.5f, 0.0f, up.z * 19.5f), tilt);
        PHYS_SetGeomFriction(PHYS_GetBodyFirstGeom(box), test.friction);
        for (int n = 0; n < 60; ++n) PHYS_StepWorld(world, 1.0f, 0);
        const Vector at = PHYS_GetBodyPosition(box);
        const float along = -(at.x * c + at.z * s);  // down the slope
        if (test.slides) {
            EXPECT_GT(along, 100.0f);
        } else {
            EXPECT_LT(std::fabs(along), 1.0f);
        }
    }
}

// Resting boxes of 100 units, one on the other on a plane, for ten seconds:
// the top one barely drifts, no contact sinks beyond twice the depth
// allowance, and both fall asleep.
float s_deepest;
int32_t NoteDeepest(ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) s_deepest = std::min(s_deepest, points[i].depth);
    return 1;
}

TEST_F(DynamicsTest, AStackAtRestStaysAndSleeps) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    RigidBody* boxes[2];
    for (int i = 0; i < 2; ++i) boxes[i] = BoxBody(Vector(100, 100, 100), 10.0f, Vector(0, 0, 50.0f + 100.0f * i));
    PHYS_SetPairHandler(world, 1, 1, NoteDeepest);
    s_deepest = 0.0f;
    for (int n = 0; n < 300; ++n) PHYS_StepWorld(world, 1.0f, 0);
    const Vector top = PHYS_GetBodyPosition(boxes[1]);
    EXPECT_LT(std::hypot(top.x, top.y), 1.0f);
    EXPECT_GT(s_deepest, -2.0f);
    for (RigidBody* box : boxes) EXPECT_TRUE(PHYS_IsBodyDisabled(box));
}

}  // namespace

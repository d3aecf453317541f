// Body integration: forces, damping, the speed and spin limits, the
// predicted orientation, and the island's sleep countdown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/body_integration.h"
#include "physics/physics_joint.h"
#include "physics/vector_ops.h"
#include "tests/physics/physics_test_kit.h"

namespace {

// Free bodies without gravity, so that only what a test gives them moves
// them.
class IntegrationTest : public PhysicsWorldTest {
public:
    IntegrationTest() : PhysicsWorldTest(PhysicsLimits{8, 16, 4, 16, 4, 1, 1}) {
        PHYS_SetGravity(world, Vector(0, 0, 0));
    }
};

// Above 600 (1.5 for the spin) a velocity is scaled so that its largest
// component is the limit, with a warning; a vector longer than the limit
// whose components are all within it keeps its value, with the warning. A
// body that has no spin cap keeps any spin.
TEST_F(IntegrationTest, SpeedAndSpinLimits) {
    struct Case {
        Vector linear, angular;
        uint32_t flags;
        Vector linearAfter, angularAfter;
        const char* warning;
    };
    const Case cases[] = {
        {Vector(0, 0, -700), Vector(0, 0, 0), 0, Vector(0, 0, -600), Vector(0, 0, 0),
         "WARNING: Body crate is translating too fast!!!\n"},
        {Vector(500, 500, 0), Vector(0, 0, 0), 0, Vector(500, 500, 0), Vector(0, 0, 0),
         "WARNING: Body crate is translating too fast!!!\n"},
        {Vector(900, -300, 0), Vector(0, 0, 0), 0, Vector(600, -200, 0), Vector(0, 0, 0),
         "WARNING: Body crate is translating too fast!!!\n"},
        {Vector(599, 0, 0), Vector(0, 0, 0), 0, Vector(599, 0, 0), Vector(0, 0, 0), ""},
        {Vector(0, 0, 0), Vector(3, 0, 0), 0, Vector(0, 0, 0), Vector(1.5f, 0, 0),
         "WARNING: Body crate is spinning too fast!!!\n"},
        {Vector(0, 0, 0), Vector(1.2f, -1.2f, 0), 0, Vector(0, 0, 0), Vector(1.2f, -1.2f, 0),
         "WARNING: Body crate is spinning too fast!!!\n"},
        {Vector(0, 0, 0), Vector(3, 0, 0), kBodyNoSpinCap, Vector(0, 0, 0), Vector(3, 0, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        PHYS_ClearWorld(world);
        ForgetWarnings();
        RigidBody* body = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
        PHYS_SetBodyName(body, "crate");
        body->flags |= c.flags;
        PHYS_SetBodyLinearVel(body, c.linear);
        PHYS_SetBodyAngularVel(body, c.angular);
        PHYS_StepWorld(world, 1.0f, 0);
        ExpectVector(c.linearAfter, PHYS_GetBodyLinearVel(body), 1e-3f);
        ExpectVector(c.angularAfter, PHYS_GetBodyAngularVel(body), 1e-6f);
        EXPECT_STREQ(g_physicsWarningText, c.warning);
    }
}

// Forces of the step: v += dt·F/m after damping scaled the velocity by
// 1 − dt·damping (clamped to [0, 1]); the accumulators are kept for the
// next step only when asked.
TEST_F(IntegrationTest, ForcesDampingAndKeptAccumulators) {
    struct Case {
        float damping;
        int32_t keepForces;
        float after1, after2;  // speed along x after one and two steps
    };
    // Mass 2, force 4 along x, starting at 8: one step adds 2.
    const Case cases[] = {
        {0.0f, 0, 10.0f, 10.0f}, {0.0f, 1, 10.0f, 12.0f}, {0.25f, 0, 8.0f, 6.0f}, {2.0f, 0, 2.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.damping << " " << c.keepForces);
        PHYS_ClearWorld(world);
        RigidBody* body = SphereBody(1.0f, 2.0f, Vector(0, 0, 0));
        PHYS_SetBodyLinearDamping(body, c.damping);
        PHYS_SetBodyLinearVel(body, Vector(8, 0, 0));
        PHYS_AddBodyForce(body, Vector(4, 0, 0));
        PHYS_StepWorld(world, 1.0f, c.keepForces);
        EXPECT_FLOAT_EQ(PHYS_GetBodyLinearVel(body).x, c.after1);
        PHYS_StepWorld(world, 1.0f, 0);
        EXPECT_FLOAT_EQ(PHYS_GetBodyLinearVel(body).x, c.after2);
        ExpectVector(Vector(0, 0, 0), body->stepForce);
    }
}

// A spin w for dt turns by 2·atan(|w|·dt/2) about w's axis, the
// quaternion kept unit.
TEST_F(IntegrationTest, ThePredictedOrientationTurnsAboutTheSpin) {
    RigidBody* body = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
    PHYS_SetBodyQuaternion(body, Quaternion(0, 0, 0.38268343f, 0.9238795f));  // 45° about z
    PHYS_SetBodyAngularVel(body, Vector(0.3f, 0, 0));
    const Quaternion q = PHYS_PredictOrientation(body, 0.5f);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
    // The turn q·q̄0 is about x by 2·atan(0.075).
    Quaternion turn;
    MATH_QuaternionMultiply(&turn, q, Quaternion(0, 0, -0.38268343f, 0.9238795f));
    EXPECT_NEAR(2.0f * std::atan2(turn.x, turn.w), 2.0f * std::atan(0.075f), 1e-6f);
    EXPECT_NEAR(turn.y, 0.0f, 1e-6f);
    EXPECT_NEAR(turn.z, 0.0f, 1e-6f);
}

// Two still bodies joined into one island, timers 30 and 12: the island
// counts down from the larger and sleeps on the 30th still step, with its
// velocities exactly 0 and continuous collision off. A body with auto sleep
// off, or one frozen for the step, keeps the island awake at the full time.
TEST_F(IntegrationTest, AnIslandSleepsTogetherAfterItsTimeStill) {
    struct Case {
        const char* what;
        bool autoSleep;
        bool frozen;
        bool sleeps;
    };
    const Case cases[] = {
        {"still", true, false, true}, {"auto sleep off", false, false, false}, {"frozen", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_ClearWorld(world);
        RigidBody* a = SphereBody(1.0f, 1.0f, Vector(0, 0, 0));
        RigidBody* b = SphereBody(1.0f, 1.0f, Vector(50, 0, 0));
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        PHYS_AttachJoint(joint, a, b);
        a->sleepTimer = 30.0f;
        b->sleepTimer = 12.0f;
        PHYS_SetBodyLinearVel(a, Vector(0, 0.004f, 0));  // both below the sleep speed
        PHYS_SetBodyLinearVel(b, Vector(0.005f, 0, 0));
        b->flags |= kBodySweeping;
        PHYS_SetBodySleepParams(a, BodySleepParams{0.01f, 0.01f, uint8_t(c.autoSleep)});
        for (int step = 1; step <= 30; ++step) {
            if (c.frozen) a->flags |= kBodyFrozen;
            PHYS_StepWorld(world, 1.0f, 0);
            const float expected = c.sleeps ? 30.0f - float(step) : 30.0f;
            ASSERT_EQ(a->sleepTimer, expected) << step;
            ASSERT_EQ(b->sleepTimer, expected) << step;
            ASSERT_EQ(PHYS_IsBodyDisabled(a), c.sleeps && step == 30) << step;
        }
        EXPECT_EQ(PHYS_IsBodyDisabled(b), c.sleeps);
        if (c.sleeps) {
            ExpectVector(Vector(0, 0, 0), PHYS_GetBodyLinearVel(b));
            EXPECT_FALSE(b->flags & kBodySweeping);
        }
        if (c.frozen) ExpectVector(Vector(0, 0, 0), PHYS_GetBodyPosition(a));  // never integrated
    }
}

}  // namespace

// The limit pass: each limit slot's value and state, the events it reports
// and the impulses it clears, and the rows it leaves a joint to build.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/coupled_joints.h"
#include "physics/joint_rows.h"
#include "tests/physics/joint_test_kit.h"

namespace {

const Vector kZero(0, 0, 0);
const Vector kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
constexpr float kDegree = 3.14159265f / 180.0f;

// The callback takes no user pointer, so events collect in this file-level list. It outlives a
// single test, which is why the fixture empties it each time.
std::vector<JointLimitEvent> g_events;

// Stores a copy of the event, so a test can still read its fields after the limit pass has
// returned.
void NoteEvent(JointLimitEvent* event) {
    g_events.push_back(*event);
}

// Gives each test a world whose limit events land in g_events. Tests pose a body directly instead
// of stepping the world, run the limit pass through PHYS_UpdateJointLimits or BuildJointRows, then
// read the slot, the impulses and the events. Tests that check events also switch them on for the
// joint with PHYS_SetJointLimitEvents.
class JointLimitsTest : public PhysicsWorldTest {
public:
    // The world is already used here, so the base class must have it ready in its own constructor;
    // creating it in SetUp would be too late.
    JointLimitsTest() {
        g_events.clear();
        PHYS_SetLimitCallback(world, NoteEvent);
    }
    RigidBody* Ball(const Vector& at) { return SphereBody(1.0f, 1.0f, at); }
};

// A limit window beyond π: the measured angle (−170° for a turn of 190°)
// is moved next to the window, so 190° lies inside [2, 3.5] and 201° at its
// high limit, reported once.
TEST_F(JointLimitsTest, AHingeLimitReachesBeyondHalfATurn) {
    RigidBody* body = Ball(kZero);
    PhysicsJoint* hinge = PHYS_CreateJoint(world);
    PHYS_InitHingeJoint(hinge, nullptr, body, kZero, kZ);
    PHYS_SetJointLimits(hinge, 0, 2.0f, 3.5f);
    PHYS_EnableJointLimit(hinge, 0, true);
    PHYS_SetJointLimitEvents(hinge, true);
    // No step is run, so this spin does not turn the body; it is there to be reported as the rate
    // of the first event.
    PHYS_SetBodyAngularVel(body, Vector(0, 0, 0.25f));
    // The cases run in order on one joint, and events is a running total. 190° measures as −2.967,
    // and adding 2π gives 3.316, inside the window. 201° becomes 3.508, just past 3.5: state 2 and
    // a sixth row. 205° stays there without a new event, and 100° falls below 2.0: state 1 and the
    // second event.
    const struct {
        float degrees, value;
        int32_t state, rows;
        size_t events;
    } cases[] = {{190, 3.3161256f, 0, 5, 0},
                 {201, 3.5081118f, 2, 6, 1},
                 {205, 3.5779249f, 2, 6, 1},
                 {190, 3.3161256f, 0, 5, 1},
                 {100, 1.7453293f, 1, 6, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        PHYS_SetBodyQuaternion(body, TurnAbout(kZ, c.degrees * kDegree));
        PHYS_UpdateJointLimits(hinge, kJointStep);
        EXPECT_NEAR(hinge->limits[0].value, c.value, 1e-4f);
        EXPECT_EQ(hinge->limits[0].state, c.state);
        EXPECT_EQ(hinge->activeRows, c.rows);
        EXPECT_EQ(g_events.size(), c.events);
    }
    // Slot states count from 1 and event sides from 0: state 1 goes with side 0 (low), state 2
    // with side 1 (high).
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].joint, hinge);
    EXPECT_EQ(g_events[0].axis, 0);
    EXPECT_EQ(g_events[0].side, 1);
    EXPECT_FLOAT_EQ(g_events[0].rate, 0.25f);
    EXPECT_EQ(g_events[1].side, 0);
}

// Entering a slider's limit from inside reports once and clears all six
// impulses; staying there reports nothing and keeps them.
TEST_F(JointLimitsTest, ASliderEnteringItsLimitReportsOnceAndClearsItsImpulses) {
    RigidBody* body = Ball(kZero);
    PhysicsJoint* slider = PHYS_CreateJoint(world);
    PHYS_InitSliderJoint(slider, nullptr, body, kZero, kX);
    PHYS_SetJointLimits(slider, 0, -10.0f, 10.0f);
    PHYS_EnableJointLimit(slider, 0, true);
    PHYS_SetJointLimitEvents(slider, true);
    PHYS_SetBodyLinearVel(body, Vector(2, 0, 0));
    const struct {
        float x;
        size_t events;
        bool cleared;
    } cases[] = {{5, 0, false}, {12, 1, true}, {13, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Refilled with distinct nonzero values for each case, so that a kept impulse can be told
        // from a cleared one.
        for (int l = 0; l < 6; ++l) slider->rowImpulse[l] = float(l + 1);
        PHYS_SetBodyPosition(body, Vector(c.x, 0, 0));
        // Building the rows runs the limit pass too; the events and cleared impulses checked below
        // come from this one call.
        BuildJointRows(slider);
        EXPECT_EQ(g_events.size(), c.events);
        // Row 5 is left out because it belongs to the limit: at x = 5 the slider is inside, where
        // that row's impulse is cleared even though the case counts as not cleared.
        for (int l = 0; l < 5; ++l) EXPECT_EQ(slider->rowImpulse[l], c.cleared ? 0.0f : float(l + 1)) << l;
    }
    EXPECT_EQ(slider->activeRows, 6);
    EXPECT_FLOAT_EQ(g_events[0].rate, 2.0f);
    EXPECT_EQ(g_events[0].side, 1);
    // Back inside: the limit row's impulse goes.
    slider->rowImpulse[5] = 3.0f;
    PHYS_SetBodyPosition(body, kZero);
    EXPECT_EQ(BuildJointRows(slider).count, 5);
    EXPECT_EQ(slider->rowImpulse[5], 0.0f);
}

// Both limits reached: axis 0's adds a row, axis 2's rides on its motor's
// row, already counted.
TEST_F(JointLimitsTest, APlanarLimitOnAMotorAxisAddsNoRow) {
    RigidBody* body = Ball(Vector(8, 0, 0));
    PhysicsJoint* planar = PHYS_CreateJoint(world);
    PHYS_InitPlanarJoint(planar, nullptr, body, Vector(8, 0, 0), kX, kY);
    // Moves the world's end to the origin while the body stays at x = 8, which gives an offset of
    // 8 against a limit of 5. The turn of 1 radian on the next line likewise passes axis 2's limit
    // of 0.5.
    PHYS_SetJointWorldAnchor(planar, kZero);
    PHYS_SetBodyQuaternion(body, TurnAbout(kZ, 1.0f));
    PHYS_SetJointLimits(planar, 0, -5.0f, 5.0f);
    PHYS_SetJointLimits(planar, 2, -0.5f, 0.5f);
    PHYS_EnableJointLimit(planar, 0, true);
    PHYS_EnableJointLimit(planar, 2, true);
    PHYS_EnableJointMotor(planar, 2, true);
    const JointRows r = BuildJointRows(planar);
    // Three rows hold the plane, row 3 is axis 0's limit, and row 4 serves axis 2's motor and
    // limit together: 3 + 1 + 1.
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(planar->limits[0].state, 2);
    EXPECT_EQ(planar->limits[2].state, 2);
    ExpectVector(kX, r.rows[3].linear2);
    ExpectVector(kZ, r.rows[4].angular2, 1e-6f);
}

// Reaching a limit from inside clears the impulse of the row the limit
// builds (the slider and the angular joint clear all six); inside, the
// limit row's impulse is cleared every step.
TEST_F(JointLimitsTest, ALimitClearsTheImpulseOfItsOwnRow) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas below capture nothing, so the world and body are
        // passed in.
        PhysicsJoint* (*make)(PhysicsWorld*, RigidBody*);
        int32_t axis;
        Vector position;
        Quaternion orientation;
        uint32_t cleared;  // a bit per row
    };
    const Quaternion still(0, 0, 0, 1);
    // Each pose goes past ±0.5, either by a turn of 1 radian or by 8 units. In the masks 0x20 is
    // row 5, 0x08 is row 3 and 0x3F is all six rows.
    const Case cases[] = {
        {"hinge",
         [](PhysicsWorld* w, RigidBody* b) {
             PhysicsJoint* j = PHYS_CreateJoint(w);
             PHYS_InitHingeJoint(j, nullptr, b, kZero, kZ);
             return j;
         },
         0, kZero, TurnAbout(kZ, 1.0f), 0x20},
        {"planar",
         [](PhysicsWorld* w, RigidBody* b) {
             PhysicsJoint* j = PHYS_CreateJoint(w);
             PHYS_InitPlanarJoint(j, nullptr, b, kZero, kX, kY);
             return j;
         },
         0, Vector(8, 0, 0), still, 0x08},
        {"universal",
         [](PhysicsWorld* w, RigidBody* b) {
             PhysicsJoint* j = PHYS_CreateJoint(w);
             PHYS_InitUniversalJoint(j, nullptr, b, kZero, kX, kY);
             return j;
         },
         1, kZero, TurnAbout(kY, 1.0f), 0x20},
        {"sliding universal",
         [](PhysicsWorld* w, RigidBody* b) {
             PhysicsJoint* j = PHYS_CreateJoint(w);
             PHYS_InitSlidingUniversalJoint(j, nullptr, b, kZero, kZ, kX);
             return j;
         },
         2, kZero, TurnAbout(kX, 1.0f), 0x20},
        {"angular",
         [](PhysicsWorld* w, RigidBody* b) {
             PhysicsJoint* j = PHYS_CreateJoint(w);
             PHYS_InitAngularJoint(j, nullptr, b, kZero);
             return j;
         },
         1, Vector(0, 8, 0), still, 0x3F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigidBody* body = Ball(kZero);
        PhysicsJoint* joint = c.make(world, body);
        PHYS_SetJointLimits(joint, c.axis, -0.5f, 0.5f);
        PHYS_EnableJointLimit(joint, c.axis, true);
        // A first pass inside the limits, so that the next one sees a crossing from inside.
        PHYS_UpdateJointLimits(joint, kJointStep);
        // Reached from inside.
        PHYS_SetBodyPosition(body, c.position);
        PHYS_SetBodyQuaternion(body, c.orientation);
        for (int l = 0; l < 6; ++l) joint->rowImpulse[l] = 1.0f;
        PHYS_UpdateJointLimits(joint, kJointStep);
        EXPECT_NE(joint->limits[c.axis].state, 0);
        for (int l = 0; l < 6; ++l) EXPECT_EQ(joint->rowImpulse[l], (c.cleared >> l) & 1 ? 0.0f : 1.0f) << l;
        // Back inside: only the limit row's own impulse.
        PHYS_SetBodyPosition(body, kZero);
        PHYS_SetBodyQuaternion(body, still);
        for (int l = 0; l < 6; ++l) joint->rowImpulse[l] = 1.0f;
        PHYS_UpdateJointLimits(joint, kJointStep);
        EXPECT_EQ(joint->limits[c.axis].state, 0);
        // With a single bit set, its position is the limit's row: 0x20 gives 5, 0x08 gives 3. The
        // full mask would give 0, so the angular joint's row is worked out from the axis instead,
        // 3 + 1 = 4.
        const int32_t own = c.cleared == 0x3F ? 3 + c.axis : __builtin_ctz(c.cleared);
        for (int l = 0; l < 6; ++l) EXPECT_EQ(joint->rowImpulse[l], l == own ? 0.0f : 1.0f) << l;
        PHYS_DestroyBody(world, body);
    }
}

// The limit pass does the scaling, even for a joint with no limit enabled: at a factor of 0.5 the
// stored 2, 4 … 12 become 1, 2 … 6. The tests above leave the factor alone and find kept impulses
// unchanged.
TEST_F(JointLimitsTest, WarmStartScalesTheStoredImpulsesEveryStep) {
    PhysicsJoint* ball = PHYS_CreateJoint(world);
    PHYS_InitBallJoint(ball, nullptr, Ball(kZero), kZero);
    PHYS_SetJointWarmStart(ball, 0.5f);
    for (int l = 0; l < 6; ++l) ball->rowImpulse[l] = float(2 * (l + 1));
    PHYS_UpdateJointLimits(ball, kJointStep);
    for (int l = 0; l < 6; ++l) EXPECT_EQ(ball->rowImpulse[l], float(l + 1));
}

// The result is the measured angle plus the whole number of turns that brings it nearest the
// running one. From 3.0, a reading of −3.0 becomes −3.0 + 2π = 3.283, not a jump back; from 12.6,
// a reading of 0.05 gains two turns.
TEST(UnwrapAngleTest, KeepsCountingWholeTurns) {
    const struct {
        float running, measured, result;
    } cases[] = {{6.0f, -0.2f, 6.0831855f},
                 {0.1f, 3.0f, 3.0f},
                 {-6.0f, 0.2f, -6.0831855f},
                 {3.0f, -3.0f, 3.2831853f},
                 {12.6f, 0.05f, 12.616371f}};
    for (const auto& c : cases)
        EXPECT_NEAR(PHYS_UnwrapAngle(c.running, c.measured), c.result, 2e-6f) << c.running << " " << c.measured;
}

// The types no initialiser makes, filled by hand as their users would.
TEST_F(JointLimitsTest, HandFilledTypesBuildTheirRows) {
    RigidBody* body = Ball(Vector(0, 0, 5));
    // The turn matters to the cone limit below, whose second axis it tilts 1 radian away from
    // world z.
    PHYS_SetBodyQuaternion(body, TurnAbout(kX, 1.0f));
    const auto make = [&](uint8_t type, uint8_t rows) {
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        joint->type = type;
        joint->rowCount = rows;
        PHYS_AttachJoint(joint, nullptr, body);
        return joint;
    };
    PhysicsJoint* friction = make(kJointFriction, 2);
    friction->frame2[0] = kX;
    friction->frame2[1] = kY;
    friction->motors[0].maxForce = 7.0f;
    friction->motors[1].maxForce = 8.0f;
    JointRows r = BuildJointRows(friction);
    ASSERT_EQ(r.count, 2);
    ExpectVector(kX, r.rows[0].linear2);
    ExpectVector(Vector(0, -5, 0), r.rows[0].angular2);  // (P − body) × x with P the origin
    EXPECT_EQ(r.high[0], 7.0f);
    EXPECT_EQ(r.low[1], -8.0f);

    PhysicsJoint* soft = make(kJointSoftContact, 3);
    soft->frame2[0] = kX;
    soft->frame2[1] = kY;
    soft->frame2[2] = kZ;
    soft->param1 = 2.0f;
    soft->param2 = 0.5f;
    // A negative length is depth. Ten units less the four allowances leaves 6, and 0.8 × 6 is the
    // 4.8 expected below.
    soft->length = -10.0f;
    soft->motors[0].maxForce = soft->motors[1].maxForce = 0.5f;
    // Set before the rows are built, because the friction bounds come from this stored normal
    // impulse: 0.5 × 10 = 5.
    soft->rowImpulse[2] = 10.0f;
    r = BuildJointRows(soft);
    ASSERT_EQ(r.count, 3);
    EXPECT_FLOAT_EQ(soft->rowSoftness[2], 0.4f);  // 1 / (2·1 + 0.5)
    // A spring of 2 / 2.5 closing the depth 10 less four allowances.
    EXPECT_FLOAT_EQ(r.velocity[2], 4.8f);
    // The normal row may push the bodies apart but not pull them together.
    EXPECT_EQ(r.low[2], 0.0f);
    EXPECT_EQ(r.high[0], 5.0f);  // 0.5 of the normal row's last impulse

    // Starts with no rows of its own; the one counted below exists because the limit is exceeded.
    PhysicsJoint* cone = make(kJointConeLimit, 0);
    cone->frame1[2] = kZ;
    cone->frame2[2] = kZ;
    // The cone is kept as a cosine, so a wider swing means a smaller value: cos 1 = 0.540 is below
    // cos 0.5 = 0.878, which is outside. Although stored in low, it is reported as side 1.
    cone->limits[0].low = std::cos(0.5f);
    PHYS_SetJointLimitEvents(cone, true);
    r = BuildJointRows(cone);
    ASSERT_EQ(r.count, 1);
    EXPECT_NEAR(r.error[0], std::cos(1.0f) - std::cos(0.5f) + 0.01f, 1e-6f);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].side, 1);
    // A second build in the same pose is no new crossing, so the event count stays at one.
    BuildJointRows(cone);
    EXPECT_EQ(g_events.size(), 1u);

    PhysicsJoint* motor = make(kJointAngularMotor, 1);
    // The row comes out along world z although the body is turned about x, so this type reads its
    // axis as a world direction, while the cone's second axis turns with the body.
    motor->frame2[2] = kZ;
    motor->motors[0] = JointMotorSlot{0.4f, 9.0f};
    r = BuildJointRows(motor);
    ASSERT_EQ(r.count, 1);
    ExpectVector(kZ, r.rows[0].angular2);
    EXPECT_FLOAT_EQ(r.velocity[0], 0.4f);
    EXPECT_EQ(r.low[0], -9.0f);
}

}  // namespace

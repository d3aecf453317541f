// Launch velocities against the ballistic flight they must produce, and the
// settling turn's timing.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "objects/launch_helpers.h"
#include "objects/physob_queries.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// The record the family under test answers query 63 with.
SettleRecord s_settle;
// Stands in for the family's own query handler. The settling code asks the stone for its record
// through query 63, so handing out the address of s_settle lets a test preset the record and read
// elapsed back from it. Other codes fall through to the default answers.
uint64_t SettleQuery(Instance* instance, uint32_t code) {
    if (code == kQuerySettleRecord) return MSG_Word(&s_settle);
    return PHYSOB_DefaultQuery(instance, code);
}

// Height of a body launched with (vx, vy, vz) under gravity g when it has
// covered the horizontal distance dx along x (or dy along y): free flight
// z(t) = vz t + g t^2 / 2 at t = d / v.
float HeightAfter(float v, float d, float vz, float g) {
    // The distance and speed carry their signs, so a flight toward the negative side still gives a
    // positive time: -400 at -8 is 50 frames. The speed must not be 0.
    const float t = d / v;
    return vz * t + 0.5f * g * t * t;
}

class LaunchTest : public PhysObTest {
public:
    // Opens the kit with a single object, so a test calls it once and bears any further instance
    // with Load(1).
    Instance* Plain() {
        kit.objects = {Physical("stone", 1, PHYSOBKIT_DataBlock(Block(4)))};
        Open();
        return Born(Load(1));
    }
};

// The expected height comes from flying the result forward, not from repeating the helper's
// formula. In the first case 300 at 10 a frame takes 30 frames, gravity pulls 1350 down over them,
// and reaching 120 needs a vertical speed of 49.
TEST_F(LaunchTest, TheVerticalSpeedBringsTheFlightToThePointsHeight) {
    Instance* stone = Plain();
    struct Case {
        Vector velocity;  // horizontal
        float gravity;
        Vector point;  // relative to the start
    };
    const Case cases[] = {
        {{10, 0, 0}, -3.0f, {300, 40, 120}},    // along x, rising
        {{-4, 12, 0}, -3.0f, {-100, 300, -90}},  // y the faster axis, falling
        {{6, 6, 0}, -2.0f, {90, 90, 0}},         // a tie takes y
        {{-8, 1, 0}, 0.0f, {-400, 0, 50}},       // no gravity: a straight line
    };
    for (const Case& c : cases) {
        stone->position = Vector(100, 200, 50);
        stone->velocity = c.velocity;
        stone->acceleration = Vector(0, 0, c.gravity);
        // The helper takes a point in world space. Starting away from the origin shows that it
        // measures from the stone: the first target is (400, 240, 170).
        Vector target = stone->position;
        target.Add(c.point);
        PHYSOB_VerticalSpeedToPoint(stone, target);
        // The strict comparison sends a tie to y. The flight time comes from the faster axis
        // alone, so in the last case the sideways drift along y does not count.
        const bool alongX = std::fabs(c.velocity.x) > std::fabs(c.velocity.y);
        const float v = alongX ? c.velocity.x : c.velocity.y, d = alongX ? c.point.x : c.point.y;
        EXPECT_NEAR(HeightAfter(v, d, stone->velocity.z, c.gravity), c.point.z, 1e-3f) << c.point.x;
    }
}

// In order: no horizontal motion at all, then no distance along y as the faster axis, then none
// along x. Each would leave the flight time zero or undefined. The vertical speed starts at 7, so
// a result of 0 shows that it was written.
TEST_F(LaunchTest, WithoutMotionOrDistanceAlongTheAxisTheVerticalSpeedIsZero) {
    Instance* stone = Plain();
    const struct {
        Vector velocity;
        Vector point;
    } cases[] = {{{0, 0, 7}, {100, 100, 300}}, {{0, 5, 7}, {100, 0, 300}}, {{5, 1, 7}, {0, 100, 300}}};
    for (const auto& c : cases) {
        stone->position = MATH_VectorZero;
        stone->velocity = c.velocity;
        stone->acceleration = Vector(0, 0, -3);
        PHYSOB_VerticalSpeedToPoint(stone, c.point);
        EXPECT_EQ(stone->velocity.z, 0.0f);
    }
}

// One description and one stone pass through the modes in turn, so fields set earlier stay in
// force: speed 20 and vertical speed 7 throughout, gravity -3 until mode 4 replaces it.
TEST_F(LaunchTest, EachModeGivesItsVelocity) {
    Instance* stone = Plain();
    Instance* thrower = Born(Load(1));
    Instance* target = Born(Load(1));
    thrower->rotation.z = float(M_PI) / 2;  // faces +x
    // Moved with its pose: the aim reads the target's segment matrix.
    target->position = Vector(600, 0, 0);
    INSTANCE_TranslateSegments(target, target->position);
    LaunchDescription d{};
    d.speed = 20.0f;
    d.verticalSpeed = 7.0f;

    // Mode 0 throws along the thrower's heading and takes the vertical speed as given.
    stone->position = MATH_VectorZero;
    stone->acceleration = Vector(0, 0, -3);
    d.mode = 0;
    PHYSOB_SetupLaunch(thrower, &d, stone, nullptr);
    EXPECT_NEAR(stone->velocity.x, 20.0f, 1e-4f);
    EXPECT_NEAR(stone->velocity.y, 0.0f, 1e-4f);
    EXPECT_EQ(stone->velocity.z, 7.0f);

    // Mode 1 aims at an instance, reports it through the last argument and turns the stone to face
    // it. The given vertical speed of 7 gives way to a computed one: 600 at 20 takes 30 frames,
    // which needs 45.
    d.mode = 1;
    d.target = target;
    Instance* named = nullptr;
    PHYSOB_SetupLaunch(thrower, &d, stone, &named);
    EXPECT_EQ(named, target);
    EXPECT_NEAR(stone->velocity.x, 20.0f, 1e-4f);
    // Level with the target: up and down again over 30 frames.
    EXPECT_NEAR(HeightAfter(stone->velocity.x, 600, stone->velocity.z, -3), 0.0f, 1e-3f);
    EXPECT_NEAR(stone->rotation.z, float(M_PI) / 2, 1e-5f);

    // Mode 2 aims at a point, though the target of mode 1 is still set. 400 at 20 takes 20 frames,
    // so rising to 100 against a pull of 600 needs a vertical speed of 35.
    d.mode = 2;
    d.targetPoint = Vector(0, -400, 100);
    PHYSOB_SetupLaunch(thrower, &d, stone, nullptr);
    EXPECT_NEAR(stone->velocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(stone->velocity.y, -20.0f, 1e-4f);
    EXPECT_NEAR(HeightAfter(stone->velocity.y, -400, stone->velocity.z, -3), 100.0f, 1e-3f);

    d.mode = 3;
    d.direction = Vector(3, 4, 100);
    PHYSOB_SetupLaunch(thrower, &d, stone, nullptr);
    // The direction is normalised over all three components, so a steep one leaves little
    // horizontal speed: n is about 100.1, giving about 0.6 and 0.8. The vertical speed is still
    // the given 7, not the direction's share of 20.
    const float n = std::sqrt(3.0f * 3 + 4 * 4 + 100 * 100);
    EXPECT_NEAR(stone->velocity.x, 20 * 3 / n, 1e-5f);
    EXPECT_NEAR(stone->velocity.y, 20 * 4 / n, 1e-5f);
    EXPECT_EQ(stone->velocity.z, 7.0f);

    // Mode 4 takes the velocity as it stands, without scaling it by speed, and also sets the
    // stone's vertical acceleration.
    d.mode = 4;
    d.velocity = Vector(1, 2, 3);
    d.verticalAcceleration = -5.0f;
    PHYSOB_SetupLaunch(thrower, &d, stone, nullptr);
    EXPECT_EQ(stone->velocity.y, 2.0f);
    EXPECT_EQ(stone->acceleration.z, -5.0f);

    // Straight up: no horizontal distance, so no vertical speed.
    d.mode = 2;
    d.targetPoint = Vector(0, 0, 500);
    PHYSOB_SetupLaunch(thrower, &d, stone, nullptr);
    EXPECT_EQ(stone->velocity.z, 0.0f);
}

// The two headings are opposite, so the sign tells whose was used: the hand's own would give -10
// along y, its parent's gives +10.
TEST_F(LaunchTest, ModeZeroTakesTheHeadingOfTheParentsParent) {
    Instance* stone = Plain();
    Instance* hand = Born(Load(1));
    Instance* body = Born(Load(1));
    hand->rotation.z = 0.0f;         // faces -y
    body->rotation.z = float(M_PI);  // faces +y
    hand->parent = body;
    LaunchDescription d{};
    d.speed = 10.0f;
    PHYSOB_SetupLaunch(hand, &d, stone, nullptr);
    hand->parent = nullptr;
    EXPECT_NEAR(stone->velocity.y, 10.0f, 1e-4f);
}

class SettleTest : public LaunchTest {
public:
    // Readies a stone in mid-settle with a fresh record, since s_settle is shared by the tests.
    // The starting rotation is a pure turn about z, which leaves the up axis vertical, so the
    // angle left to turn is exactly the floor's 30 degrees.
    Instance* Landed(float duration, float probe) {
        Instance* stone = Plain();
        stone->queryHandler = SettleQuery;
        stone->rotation = Vector(0, 0, 0.7f, 21);
        // A floor tilted 30 degrees about x.
        stone->groundNormal = Vector(0, -0.5f, std::sqrt(3.0f) / 2);
        s_settle = SettleRecord{};
        s_settle.axis = 2;
        s_settle.duration = duration;
        s_settle.probeLength = probe;
        PHYSOB_Header(stone)->flags |= kPhysObSettling;
        return stone;
    }
    // Row 2 of the rotation matrix is where the stone's own z axis points, the axis that the
    // record's axis = 2 lays along the ground normal.
    static Vector UpAxis(const Instance* stone) {
        Matrix m;
        m.FromEulerZYX(stone->rotation);
        return m.Row(2);
    }
};

// The settling flag outlives the turn by one call: the tenth step reaches the floor with the flag
// still set, and the eleventh only clears it, leaving elapsed at 10. Code that waits for the flag
// therefore waits one call longer than the duration.
TEST_F(SettleTest, ATenFrameTurnReachesTheFloorInTheTenthStepAndEndsInTheEleventh) {
    Instance* stone = Landed(10.0f, 50.0f);
    for (int step = 1; step <= 10; ++step) {
        EXPECT_EQ(PHYSOB_SettleRoll(stone), 10.0f);
        EXPECT_NE(PHYSOB_Header(stone)->flags & kPhysObSettling, 0u) << step;
    }
    const Vector up = UpAxis(stone);
    EXPECT_NEAR(up.x, 0.0f, 1e-4f);
    EXPECT_NEAR(up.y, -0.5f, 1e-4f);
    EXPECT_NEAR(up.z, std::sqrt(3.0f) / 2, 1e-4f);
    PHYSOB_SettleRoll(stone);
    EXPECT_EQ(PHYSOB_Header(stone)->flags & kPhysObSettling, 0u);
    EXPECT_EQ(s_settle.elapsed, 10.0f);
}

// The turn is spread evenly over the duration, 3 degrees a step here. The arc cosine of the up
// axis's z is its tilt from the vertical.
TEST_F(SettleTest, HalfwayTheAxisHasTurnedHalfTheAngle) {
    Instance* stone = Landed(10.0f, 50.0f);
    for (int step = 1; step <= 5; ++step) PHYSOB_SettleRoll(stone);
    const Vector up = UpAxis(stone);
    // 15 of the 30 degrees about x.
    EXPECT_NEAR(std::acos(up.z), float(M_PI) / 12, 1e-4f);
}

// Ending early still returns the full duration and moves elapsed to its end, as if the turn had
// run; only the rotation stays as it was.
TEST_F(SettleTest, AProbeOfLengthZeroEndsTheTurnAtOnceWithoutTurning) {
    Instance* stone = Landed(10.0f, 0.0f);
    const Vector before = stone->rotation;
    EXPECT_EQ(PHYSOB_SettleRoll(stone), 10.0f);
    EXPECT_EQ(s_settle.elapsed, 10.0f);
    EXPECT_EQ(PHYSOB_Header(stone)->flags & kPhysObSettling, 0u);
    EXPECT_EQ(stone->rotation.x, before.x);
    EXPECT_EQ(stone->rotation.z, before.z);
}

// Bit 0x1000 is set by hand so that the first call can be seen to clear it. The second call runs
// with the default handler, which supplies no settle record, and must return 0 as well.
TEST_F(SettleTest, ADurationOfZeroOrNoRecordEndsAtOnce) {
    Instance* stone = Landed(0.0f, 50.0f);
    PHYSOB_Header(stone)->flags |= 0x1000;
    EXPECT_EQ(PHYSOB_SettleRoll(stone), 0.0f);
    EXPECT_EQ(PHYSOB_Header(stone)->flags & 0x1000, 0u);
    stone->queryHandler = PHYSOB_DefaultQuery;
    EXPECT_EQ(PHYSOB_SettleRoll(stone), 0.0f);
}

}  // namespace

// The jump's target search and launch: the target it stores, the launch
// that brings her hands to the hang point, and the flight without a target.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/math/angles.h"
#include "player/jump_kind_record.h"
#include "player/player_machine.h"
#include "player/states/jump_takeoff.h"
#include "tests/player/jump/jump_markup_kit.h"

namespace {

using namespace jumptest;
using JumpTargetTest = LedgeSweepTest;

// Where a launch of velocity (lateral, forward, up) in the heading's frame
// has carried her from the position after t frames.
Vector Carried(const Vector& from, const Vector& velocity, float heading, float t) {
    Vector w;
    MATH_RotateXY(&w, Vector(velocity.x, -velocity.y, velocity.z), heading);
    return Vector(from.x + w.x * t, from.y + w.y * t, from.z + w.z * t - 2.862215f * t * t);
}

TEST_F(JumpTargetTest, TheLaunchReachesTheHangPointAtTheFlightTime) {
    Start();
    MarkupLink* ledge = AddLine(kLedge, {Vector(100, -60, 45), Vector(-100, -60, 45)});
    gPlayer->jumpKind = 1;
    gPlayer->markupTarget = nullptr;
    Vector v(0, 10, 25);
    ASSERT_TRUE(PLAYER_FindJumpTarget(1, &v, Vector(0, 0, 0), 0.0f, Vector(0, 0, 0), false));
    EXPECT_EQ(ledge, gPlayer->grabMarkup);
    EXPECT_NEAR(0.0f, std::remainder(gPlayer->grabHeading, 6.2831855f), 1e-4f);
    EXPECT_NEAR(-60.0f, gPlayer->grabPoint.y, 0.01f);
    EXPECT_NEAR(45.0f, gPlayer->grabPoint.z, 0.01f);
    EXPECT_EQ(0, gPlayer->grabTargetMoving);
    ASSERT_GT(gPlayer->flightTime, 0.0f);
    const Vector at = Carried(Vector(0, 0, 0), v, gPlayer->grabHeading, gPlayer->flightTime);
    EXPECT_NEAR(gPlayer->hangPoint.x, at.x, 0.05f);
    EXPECT_NEAR(gPlayer->hangPoint.y, at.y, 0.05f);
    EXPECT_NEAR(gPlayer->hangPoint.z, at.z, 0.05f);
}

TEST_F(JumpTargetTest, WithoutATargetTheFlightCarriesTheCarriersMotion) {
    struct Case {
        float heading;
        Vector expected;
    };
    // v = (0, 10, 20) in the heading's frame is (0, −10, 20) at heading 0
    // and (10, 0, 20) at π/2; with the carrier's (3, 4, 5) added and turned
    // back: (3, −6, 25) → (3, 6, 25) and (4, −13, 25) → (4, 13, 25).
    const Case cases[] = {{0.0f, Vector(3, 6, 25)}, {1.5707964f, Vector(4, 13, 25)}};
    Start();
    gPlayer->jumpKind = 1;
    gPlayer->markupTarget = nullptr;
    for (const Case& c : cases) {
        Vector v(0, 10, 20);
        gPlayer->flightTime = 7.0f;
        EXPECT_FALSE(PLAYER_FindJumpTarget(1, &v, Vector(3, 4, 5), c.heading, Vector(0, 0, 0), false));
        EXPECT_NEAR(c.expected.x, v.x, 1e-4f);
        EXPECT_NEAR(c.expected.y, v.y, 1e-4f);
        EXPECT_NEAR(c.expected.z, v.z, 1e-4f);
        EXPECT_EQ(0.0f, gPlayer->flightTime);
        EXPECT_EQ(c.heading, gPlayer->grabHeading);
        EXPECT_EQ(c.heading, gPlayer->baseHeading);
    }
}

// A jump from the markup she holds does not find it again, except a drop
// down from it.
TEST_F(JumpTargetTest, TheMarkupSheJumpsFromIsLeftOut) {
    struct Case {
        int32_t kind;
        bool found;
    };
    const Case cases[] = {{1, false}, {10, true}};
    Start();
    MarkupLink* ledge = AddLine(kLedge, {Vector(100, -60, 45), Vector(-100, -60, 45)});
    for (const Case& c : cases) {
        gPlayer->jumpKind = c.kind;
        gPlayer->markupTarget = ledge;
        gPlayer->markupTargetParam = 0.4f;
        Vector v(0, 10, 25);
        EXPECT_EQ(c.found, PLAYER_FindJumpTarget(c.kind, &v, Vector(0, 0, 0), 0.0f, Vector(0, 0, 0), false)) << c.kind;
    }
    gPlayer->markupTarget = nullptr;
}

// The stick scales a kind's horizontal launch between the record's scales.
TEST_F(JumpTargetTest, AnalogScalingFollowsTheStick) {
    struct Case {
        float low, high, stick, forward;
    };
    // Forward 20 scaled from 0.5 at deflection 0.2 to 1.5 at 0.8.
    const Case cases[] = {
        {0.2f, 0.8f, 0.5f, 20.0f}, {0.2f, 0.8f, 1.0f, 30.0f}, {0.2f, 0.8f, 0.0f, 10.0f},
        {0.5f, 0.5f, 0.9f, 10.0f},  // a range of no width: the low scale
    };
    Start();
    std::optional<markuptest::TuningPatch> patch;
    patch.emplace();
    JumpKindRecord record{};
    record.launch[1] = 20.0f;
    record.launch[2] = 30.0f;
    record.analogScaling = 1;
    record.scaleLow = 0.5f;
    record.scaleHigh = 1.5f;
    patch->Set(TuningField<uint32_t>{kTuningJumpKindRecords + 4 * 1}, uint32_t(uintptr_t(&record)));
    gPlayer->jumpKind = 1;
    gPlayer->markupTarget = nullptr;
    player->rotation.z = 0.0f;
    for (const Case& c : cases) {
        record.deflectionLow = c.low;
        record.deflectionHigh = c.high;
        machine->stick.deflection = c.stick;
        EXPECT_FALSE(PLAYER_SelectJumpLaunch(nullptr));
        EXPECT_NEAR(-c.forward, gPlayer->launchVelocity.y, 1e-4f) << c.stick;
        EXPECT_NEAR(30.0f, gPlayer->launchVelocity.z, 1e-4f);
    }
    machine->stick.deflection = 0.0f;
}

}  // namespace

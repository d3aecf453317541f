// The heroine's stick processors: response curves, the deflection, the
// heading relative to the camera and its lock, the quadrant relative to the
// processor's axes, and points projected for the screen axes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "camera/camera.h"
#include "core/memory/allocator.h"
#include "player/player_stick.h"
#include "tools/player/player_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr float kPi = 3.14159265f;

class PlayerStickTest : public testing::Test {
public:
    PlayerStickTest() {
        savedCamera = g_camera;
        PLAYER_ResetCurves();
        g_playerStickList.headingSlots[0] = g_playerStickList.headingSlots[1] = 0.0f;
    }
    ~PlayerStickTest() override { g_camera = savedCamera; }
    Camera savedCamera;
};

// The curves as tables of equally spaced values, read between them by
// straight lines, the input's sign kept and its size capped at 1.
TEST_F(PlayerStickTest, ResponseCurvesInterpolateBetweenTheirValues) {
    const PlayerStickCurve* curves = g_playerStickList.curves;
    struct Case {
        int32_t curve;
        float in, out;
    } cases[] = {
        {PLAYERCURVE_NONE, 0.3f, 0.3f},          {PLAYERCURVE_NONE, -1.5f, -1.0f},
        {PLAYERCURVE_ONE, 0.2f, 1.0f},           {PLAYERCURVE_ONE, -0.2f, -1.0f},
        {PLAYERCURVE_ZERO, 0.7f, 0.0f},          {PLAYERCURVE_EASE_IN_A, 0.5f, 0.15625f},
        {PLAYERCURVE_EASE_IN_A, -0.5f, -0.15625f}, {PLAYERCURVE_EASE_IN_A, 1.0f, 1.0f},
        {PLAYERCURVE_EASE_IN_A, 0.0f, 0.0f},     {PLAYERCURVE_EASE_OUT_A, 0.5f, 0.84375f},
        {PLAYERCURVE_SMOOTH, 0.5f, 0.5f},        {PLAYERCURVE_SMOOTH, 0.1f, 0.05f},
        {PLAYERCURVE_SMOOTH, 0.9f, 0.95f},       {PLAYERCURVE_SMOOTH, 2.0f, 1.0f},
        {PLAYERCURVE_EASE_OUT_B, 0.75f, 0.953125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.curve) + " at " + std::to_string(c.in));
        EXPECT_NEAR(PLAYER_ApplyResponseCurve(&curves[c.curve], c.in), c.out, 1e-6f);
    }
    EXPECT_FLOAT_EQ(PLAYER_ApplyResponseCurve(nullptr, -0.25f), -0.25f);
}

// Fed a raw deflection, a processor shapes it, measures it (at most 1) and
// how far it moved since the last input, for every processor of its stick.
TEST_F(PlayerStickTest, FeedingShapesAndMeasuresTheDeflection) {
    PlayerStick stick(0);
    PlayerStick other(0);
    PlayerStick second(1);
    stick.curveX = &g_playerStickList.curves[PLAYERCURVE_EASE_IN_A];
    struct Case {
        float x, y;
        float shapedX, deflection, change;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.5f, 0.0f, 0.15625f, 0.15625f, 0.15625f},
        {1.0f, 1.0f, 1.0f, 1.0f, std::sqrt(0.84375f * 0.84375f + 1.0f)},
        {0.0f, -0.6f, 0.0f, 0.6f, std::sqrt(1.0f + 1.6f * 1.6f)},
        {-1.0f, 0.0f, -1.0f, 1.0f, std::sqrt(1.0f + 0.36f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        PLAYER_FeedStick(&stick, c.x, c.y);
        EXPECT_NEAR(stick.x, c.shapedX, 1e-6f);
        EXPECT_NEAR(stick.y, c.y, 1e-6f);
        EXPECT_NEAR(stick.deflection, c.deflection, 1e-6f);
        EXPECT_NEAR(stick.change, c.change, 1e-5f);
        EXPECT_NEAR(other.x, c.x, 1e-6f) << "the same stick, no curve";
        EXPECT_EQ(second.x, 0.0f) << "the other stick";
    }
}

// Camera mode: the stick's direction (up is 0, right is pi/2) added to the
// camera's control yaw. Fixed mode: added to the slot heading, less pi.
// The offset is the turn from the slot heading.
TEST_F(PlayerStickTest, TheHeadingIsTheSticksDirectionFromTheCameraOrTheSlot) {
    PlayerStick stick(0);
    struct Case {
        uint8_t mode;
        float yaw, slot, x, y;
        float heading, offset;
    } cases[] = {
        {PLAYERSTICK_CAMERA, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
        {PLAYERSTICK_CAMERA, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f + kPi / 2, 1.0f + kPi / 2},
        {PLAYERSTICK_CAMERA, 1.0f, 0.5f, -1.0f, 0.0f, 1.0f - kPi / 2 + 2 * kPi, 0.5f - kPi / 2},
        {PLAYERSTICK_CAMERA, 0.0f, 0.0f, 0.0f, -0.5f, kPi, kPi},
        {PLAYERSTICK_FIXED, 5.0f, 2.0f, 0.0f, 1.0f, 2.0f - kPi + 2 * kPi, -kPi},
        {PLAYERSTICK_FIXED, 5.0f, 2.0f, 0.0f, -1.0f, 2.0f, 0.0f},
        {PLAYERSTICK_FIXED, 5.0f, 2.0f, 1.0f, 0.0f, 2.0f - kPi / 2, -kPi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " stick " + std::to_string(c.x) + ", " + std::to_string(c.y));
        stick.preset.mode = c.mode;
        g_camera.controlYaw = c.yaw;
        g_playerStickList.headingSlots[0] = c.slot;
        PLAYER_FeedStick(&stick, c.x, c.y);
        EXPECT_NEAR(stick.heading, c.heading, 1e-5f);
        EXPECT_NEAR(std::fabs(stick.headingOffset), std::fabs(c.offset), 1e-5f);
        if (std::fabs(std::fabs(c.offset) - kPi) > 1e-3f) EXPECT_NEAR(stick.headingOffset, c.offset, 1e-5f);
    }
    // Let go, the heading stays where it was.
    const float held = stick.heading;
    PLAYER_FeedStick(&stick, 0.0f, 0.0f);
    EXPECT_EQ(stick.heading, held);
}

// Locked, the heading keeps to the camera's yaw at the moment of locking
// while the stick's direction stays within five degrees of the direction
// it had; a larger move takes the camera's yaw of now.
TEST_F(PlayerStickTest, ALockedHeadingIgnoresTheCameraUntilTheStickMoves) {
    PlayerStick stick(0);
    g_playerStickList.headingSlots[0] = 0.5f;
    g_camera.controlYaw = 1.0f;
    PLAYER_FeedStick(&stick, 0.0f, 1.0f);
    EXPECT_NEAR(stick.heading, 1.0f, 1e-5f);
    PLAYER_LockStickHeading(&stick);
    g_camera.controlYaw = 2.0f;
    struct Case {
        float degrees;  // the stick's direction, from straight up
        float heading;
    } cases[] = {
        {0.0f, 1.0f},
        {3.0f, 1.0f},   // within the window: the held direction
        {-4.0f, 1.0f},
        {10.0f, 2.0f + 10.0f * kPi / 180.0f},  // out of it: the camera of now
        {10.0f, 2.0f + 10.0f * kPi / 180.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const float r = c.degrees * kPi / 180.0f;
        PLAYER_FeedStick(&stick, std::sin(r), std::cos(r));
        EXPECT_NEAR(stick.heading, c.heading, 1e-4f);
    }
    PLAYER_UnlockStickHeading(&stick);
    g_camera.controlYaw = 3.0f;
    PLAYER_FeedStick(&stick, 0.0f, 1.0f);
    EXPECT_NEAR(stick.heading, 3.0f, 1e-5f);
}

// Fixed axes: the first points down the screen (0, -1), the second right.
// The quadrant is the axis the stick lies nearest, ties going to the second
// axis; it is classified again only when the direction moved past the
// threshold, and is 0 with the stick at rest.
TEST_F(PlayerStickTest, TheQuadrantFollowsTheNearestAxis) {
    PlayerStick stick(0);
    stick.preset.mode = PLAYERSTICK_FIXED;
    struct Case {
        float x, y;
        int32_t quadrant;
    } cases[] = {
        {0.0f, -1.0f, 1}, {0.0f, 1.0f, 2}, {-1.0f, 0.0f, 3}, {1.0f, 0.0f, 4}, {0.5f, 0.5f, 4},
        {-0.5f, -0.5f, 3}, {0.2f, -0.9f, 1}, {0.0f, 0.0f, 0}, {-0.9f, 0.3f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        PLAYER_FeedStick(&stick, c.x, c.y);
        EXPECT_EQ(stick.quadrant, c.quadrant);
    }
    // From (0.6, 0.5) (quadrant 4) to (0.5, 0.6), a turn of about 10.4
    // degrees that reaches quadrant 2.
    struct Turn {
        float threshold;
        int32_t quadrant;
    } turns[] = {{0.087266f, 2}, {0.5f, 4}, {0.18f, 2}, {0.19f, 4}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.threshold);
        PLAYER_FeedStick(&stick, 0.0f, 0.0f);
        stick.thresholds[1] = t.threshold;
        stick.thresholdIndex = 1;
        PLAYER_FeedStick(&stick, 0.6f, 0.5f);
        ASSERT_EQ(stick.quadrant, 4);
        PLAYER_FeedStick(&stick, 0.5f, 0.6f);
        EXPECT_EQ(stick.quadrant, t.quadrant);
    }
}

// A point is projected by the camera's screen matrix and scaled by the
// projection distance over its depth; one at or behind the eye has no place
// and leaves the output as it was.
TEST_F(PlayerStickTest, PointsBehindTheEyeHaveNoPlaceOnTheScreen) {
    g_camera.worldToScreen.SetIdentity();
    g_camera.projectionDistance = 100.0f;
    struct Case {
        Vector point;
        bool placed;
        Vector out;
    } cases[] = {
        {Vector(2.0f, 4.0f, 10.0f), true, Vector(20.0f, 40.0f, 100.0f)},
        {Vector(-1.0f, 0.5f, 50.0f), true, Vector(-2.0f, 1.0f, 100.0f)},
        {Vector(2.0f, 4.0f, 0.0f), false, Vector(7.0f, 7.0f, 7.0f)},
        {Vector(2.0f, 4.0f, -10.0f), false, Vector(7.0f, 7.0f, 7.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.z);
        Vector out(7.0f, 7.0f, 7.0f);
        EXPECT_EQ(PLAYER_ProjectStickPoint(c.point, &out), c.placed);
        EXPECT_FLOAT_EQ(out.x, c.out.x);
        EXPECT_FLOAT_EQ(out.y, c.out.y);
        EXPECT_FLOAT_EQ(out.z, c.out.z);
    }
}

// Processors join the list at its head and leave it when destroyed.
TEST_F(PlayerStickTest, ProcessorsJoinAndLeaveTheList) {
    PlayerStick* before = g_playerStickList.head;
    {
        PlayerStick a(0);
        PlayerStick b(1);
        EXPECT_EQ(g_playerStickList.head, &b);
        EXPECT_EQ(b.next, &a);
        EXPECT_EQ(a.previous, &b);
        {
            PlayerStick c(0);
            EXPECT_EQ(g_playerStickList.head, &c);
        }
        EXPECT_EQ(g_playerStickList.head, &b);
        EXPECT_EQ(b.previous, nullptr);
    }
    EXPECT_EQ(g_playerStickList.head, before);
}

// Her ground stick: once she has turned to run where the stick points, the
// stick's world heading (which aims her take-off) is the heading she runs.
// The camera's yaw looks from her toward the eye and the stick's y is
// negative upward, so pushed up the stick sends her away from the camera
// (yaw + pi), pushed down toward it (yaw), pushed right to the right of
// the camera's view (yaw + pi/2, a heading growing to her left).
TEST_F(PlayerStickTest, HerGroundStickAimsWhereSheRuns) {
    Instance* const saved = g_gameTracker.playerInstance.Get();
    Instance* player = static_cast<Instance*>(MEM_Alloc(sizeof(Instance)));
    memset(static_cast<void*>(player), 0, sizeof(Instance));
    g_gameTracker.playerInstance = player;
    PlayerStick stick(0);
    const PlayerStickPreset preset = PLAYERKIT_GroundStickPreset();
    PLAYER_SetupStick(&stick, &preset);
    struct Case {
        const char* push;
        float yaw, x, y;
        float runs;
    } cases[] = {
        {"up", 1.0f, 0.0f, -1.0f, 1.0f + kPi},
        {"down", 1.0f, 0.0f, 1.0f, 1.0f},
        {"right", 1.0f, 1.0f, 0.0f, 1.0f + kPi / 2},
        {"left", 5.0f, -1.0f, 0.0f, 5.0f - kPi / 2},
        {"down", 0.695f, 0.0f, 0.8f, 0.695f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.push) + " at yaw " + std::to_string(c.yaw));
        g_camera.controlYaw = c.yaw;
        player->rotation.z = c.runs;
        g_playerStickList.headingSlots[0] = c.runs;
        PLAYER_FeedStick(&stick, c.x, c.y);
        EXPECT_NEAR(std::remainder(stick.heading - c.runs, 2 * kPi), 0.0f, 1e-4f);
        EXPECT_NEAR(std::remainder(PLAYER_GetStickWorldHeading(&stick) - c.runs, 2 * kPi), 0.0f, 1e-4f);
    }
    g_gameTracker.playerInstance = saved;
    MEM_Free(player);
}

}  // namespace

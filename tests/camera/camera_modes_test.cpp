// Modes, the mode stack and the smoothing primitives.
#include "tests/camera/camera_test_kit.h"

#include "platform/host/host.h"
#include "player/player.h"

namespace {

using namespace camtest;

using ModesTest = CameraTest;

TEST_F(ModesTest, ModeChangesAndTheStack) {
    // Mode 0 again only pushes.
    g_camera.targetDistance = 900.0f;
    const uint32_t flags = g_camera.flags;
    CAMERA_SetMode(&g_camera, 0);
    EXPECT_EQ(g_camera.mode, 0);
    EXPECT_EQ(g_camera.modeStackTop, 0);
    EXPECT_EQ(g_camera.modeStack[0], 0);
    EXPECT_EQ(g_camera.flags, flags);
    EXPECT_EQ(g_camera.targetDistance, 900.0f);

    // Four pushes keep the last three.
    CAMERA_Init(&g_camera);
    for (int32_t m : {11, 12, 13, 14}) CAMERA_PushMode(&g_camera, m);
    EXPECT_EQ(g_camera.modeStackTop, 2);
    EXPECT_EQ(g_camera.modeStack[0], 12);
    EXPECT_EQ(g_camera.modeStack[2], 14);

    // 1 is a request for 2 with recentring.
    CAMERA_Init(&g_camera);
    g_camera.targetDistance = 900.0f;
    CAMERA_SetMode(&g_camera, 1);
    EXPECT_EQ(g_camera.mode, 2);
    EXPECT_NE(g_camera.flags & CAMERA_FLAG_RECENTRE, 0u);
    EXPECT_EQ(g_camera.targetDistance, 1800.0f);

    // 9 is mode 3 on the alternate set.
    CAMERA_Init(&g_camera);
    CAMERA_SetMode(&g_camera, 9);
    EXPECT_EQ(g_camera.mode, 3);
    EXPECT_TRUE(g_camera.useAlternateSet);
}

// Numbers outside the sixteen are stored and run nothing: the eye stays
// while the target walks.
TEST_F(ModesTest, ModesOutsideTheSixteenRunNoHandler) {
    Follow(CAMKIT_SteadyFollow());
    for (int32_t mode : {16, -1, 40000}) {
        SCOPED_TRACE(mode);
        CAMERA_SetMode(&g_camera, mode);
        EXPECT_EQ(g_camera.mode, int16_t(mode));
        const Vector eye = g_camera.position;
        s_target.position.x += 100.0f;
        CAMERA_Update(&g_camera);
        EXPECT_EQ(Distance(g_camera.position, eye), 0.0f);
        CAMERA_Init(&g_camera);
    }
}

// While the target aims, a marker mode waits for the next pop.
TEST_F(ModesTest, AMarkerModeWaitsWhileTheTargetAims) {
    g_camera.flags |= CAMERA_FLAG_TARGET_AIMS;
    g_camera.marker.blendTime = 20;
    g_camera.marker.sets[0].points[0] = Vector(1.0f, 2.0f, 3.0f);
    g_camera.marker.sets[0].present = 1;
    CAMERA_SetMode(&g_camera, 3);
    EXPECT_EQ(g_camera.mode, 0);
    EXPECT_EQ(g_camera.pendingMode, 3);
    EXPECT_EQ(g_camera.deferredMarker.blendTime, 20);
    EXPECT_EQ(g_camera.marker.sets[0].present, 0);
    CAMERA_PopMode(&g_camera);
    EXPECT_EQ(g_camera.mode, 3);
    EXPECT_EQ(g_camera.pendingMode, kCameraNoPendingMode);
    // The deferred marker's points became the track camera's.
    EXPECT_EQ(g_camera.sets[0].points[0].y, 2.0f);
    EXPECT_EQ(g_camera.sets[0].present, 1);
}

TEST_F(ModesTest, SavedDistanceComesBackAndEases) {
    g_camera.targetDistance = 900.0f;
    CAMERA_SaveSettings(&g_camera, 1);
    g_camera.targetDistance = 2500.0f;
    g_camera.cut = 0;
    CAMERA_RestoreSettings(&g_camera, 1);
    EXPECT_EQ(g_camera.targetDistance, 900.0f);
    EXPECT_TRUE(g_camera.distanceChanged);
    EXPECT_EQ(g_camera.distanceStackTop, -1);
    // An empty stack leaves the distance.
    CAMERA_RestoreSettings(&g_camera, 1);
    EXPECT_EQ(g_camera.targetDistance, 900.0f);
}

// Angles that went bad on the way (a path of unit data with a key beyond
// the floats) come back without an undefined conversion: the camera takes
// whatever turn the conversion instruction would give and stays usable.
TEST_F(ModesTest, SavedAnglesThatAreNotNumbersComeBackSafely) {
    g_camera.savedPitch = std::nanf("");
    g_camera.savedYaw = 1e30f;
    CAMERA_RestoreSettings(&g_camera, 2 | 4);
    EXPECT_TRUE(std::isfinite(g_camera.targetAngles.x));
    EXPECT_TRUE(std::isfinite(g_camera.targetAngles.z));
}

// Popping back to a marker camera whose unit is gone drops the entry.
TEST_F(ModesTest, APopToAMarkerOfAGoneUnitDropsIt) {
    g_camera.marker.unitId = 4321;  // never loaded
    CAMERA_SetMode(&g_camera, 3);
    ASSERT_EQ(g_camera.mode, 3);
    CAMERA_SetMode(&g_camera, 11);  // leaving 3 pushes it
    ASSERT_EQ(g_camera.modeStackTop, 0);
    ASSERT_EQ(g_camera.modeStack[0], 3);
    CAMERA_PopMode(&g_camera);
    EXPECT_EQ(g_camera.mode, 11);
    EXPECT_EQ(g_camera.modeStackTop, -1);
}

// The held object zooms by its factor on entering; leaving brings back the
// projection from before, so holds do not compound.
TEST_F(ModesTest, HoldingAnObjectFiveTimesLeavesTheProjection) {
    static PlayerData s_player;
    s_player = PlayerData{};
    s_player.camera.held.zoomFactor = 1.5f;
    s_player.camera.held.zoomFrames[0] = 0;
    s_player.camera.held.zoomFrames[1] = 10;
    gPlayer = &s_player;
    for (int i = 0; i < 5; ++i) {
        CAMERA_SetMode(&g_camera, 14);
        EXPECT_FLOAT_EQ(g_camera.projectionDistance, 768.0f) << i;
        CAMERA_SetMode(&g_camera, 0);
        EXPECT_FLOAT_EQ(g_camera.projectionDistance, 512.0f) << i;
    }
    // With a ramp the target is the old projection, reached over the
    // second frame count.
    s_player.camera.held.zoomFrames[0] = 5;
    CAMERA_SetMode(&g_camera, 14);
    EXPECT_FLOAT_EQ(g_camera.projectionTarget, 768.0f);
    g_camera.projectionDistance = 768.0f;
    CAMERA_SetMode(&g_camera, 0);
    EXPECT_FLOAT_EQ(g_camera.projectionTarget, 512.0f);
    EXPECT_FLOAT_EQ(g_camera.projectionRate, (512.0f - 768.0f) / 10.0f);
    gPlayer = nullptr;
}

TEST_F(ModesTest, EachModeChangeIsNotedWithTheEyeAndFocus) {
    testing::internal::CaptureStderr();
    g_camera.position = Vector(1.0f, 2.0f, 3.0f);
    CAMERA_SetMode(&g_camera, 12);
    HOST_FlushDebugOutput();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("camera mode 12 eye (1.0 2.0 3.0)"), std::string::npos) << said;
}

// --- Primitives ------------------------------------------------------------------------

TEST(CameraPrimitivesTest, AnglesWrapAndDiffer) {
    struct Case {
        float a, expected;
    };
    for (const Case& c : {Case{-0.1f, 2 * kPi - 0.1f}, Case{2 * kPi, 2 * kPi}, Case{7 * kPi, kPi},
                          Case{-2 * kPi - 0.5f, 2 * kPi - 0.5f}})
        EXPECT_NEAR(CAMERA_WrapAngle(c.a), c.expected, 1e-5f) << c.a;
    EXPECT_NEAR(CAMERA_AngleDifference(0.1f, 2 * kPi - 0.1f), 0.2f, 1e-5f);
    EXPECT_NEAR(CAMERA_AngleDifference(2 * kPi - 0.1f, 0.1f), -0.2f, 1e-5f);
    EXPECT_NEAR(CAMERA_AngleSpan(0.1f, 2 * kPi - 0.1f), 0.2f, 1e-5f);
    // Bad numbers from data give a finite angle.
    EXPECT_TRUE(std::isfinite(CAMERA_WrapAngle(NAN)));
}

TEST(CameraPrimitivesTest, ApproachWithRate) {
    g_gameTracker.timeMult = 1.0f;
    float v = 3.0f, vel = 5.0f, acc = 0.0f;
    CAMERA_ApproachWithRate(3, &v, 10.0f, &vel, &acc, 0.0f);  // no limit: at once
    EXPECT_EQ(v, 10.0f);
    // An unknown kind moves nothing, but a velocity of 0 snaps.
    v = 3.0f, vel = 0.0f;
    CAMERA_ApproachWithRate(5, &v, 10.0f, &vel, &acc, 1.0f);
    EXPECT_EQ(v, 10.0f);
    v = 3.0f, vel = 1.0f;
    CAMERA_ApproachWithRate(5, &v, 10.0f, &vel, &acc, 1.0f);
    EXPECT_EQ(v, 3.0f);
    // Kind 3 takes a quarter of the way, within the limit.
    v = 0.0f, vel = 0.0f;
    CAMERA_ApproachWithRate(3, &v, 8.0f, &vel, &acc, 100.0f);
    EXPECT_EQ(v, 2.0f);
    // Over the limit it moves twice the limit per frame.
    v = 0.0f, vel = 0.0f;
    CAMERA_ApproachWithRate(3, &v, 800.0f, &vel, &acc, 10.0f);
    EXPECT_EQ(v, 20.0f);
    // A negative limit is -4096 / limit.
    v = 0.0f, vel = 0.0f;
    CAMERA_ApproachWithRate(3, &v, 800.0f, &vel, &acc, -409.6f);
    EXPECT_EQ(v, 20.0f);
}

TEST(CameraPrimitivesTest, OrbitAndAnglesAreOneAnother) {
    const Vector centre(100.0f, -50.0f, 30.0f);
    for (const Vector angles : {Vector(-0.3f, 0.0f, 1.0f), Vector(0.2f, 0.0f, 4.0f), Vector(0.0f, 0.0f, 0.0f)}) {
        Vector eye, back;
        CAMERA_OrbitPoint(&eye, centre, angles, 500.0f);
        EXPECT_NEAR(Distance(eye, centre), 500.0f, 1e-2f);
        CAMERA_AnglesBetween(&back, centre, eye);
        EXPECT_NEAR(back.x, angles.x, 1e-4f);
        EXPECT_NEAR(CAMERA_AngleDifference(back.z, angles.z), 0.0f, 1e-4f);
    }
    // Yaw 0 puts the eye on -y of the centre, looking along +y.
    Vector eye;
    CAMERA_OrbitPoint(&eye, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), 10.0f);
    EXPECT_NEAR(eye.y, -10.0f, 1e-5f);
}

TEST(CameraPrimitivesTest, BezierEaseRunsFromZeroToOne) {
    for (float a : {0.0f, 0.2f, 0.9f})
        for (float b : {0.1f, 0.5f, 1.0f}) {
            EXPECT_EQ(CAMERA_BezierEase(a, b, 0.0f), 0.0f);
            EXPECT_NEAR(CAMERA_BezierEase(a, b, 1.0f), 1.0f, 1e-6f);
        }
    // a = 1/3, b = 2/3 is the straight line.
    EXPECT_NEAR(CAMERA_BezierEase(1.0f / 3, 2.0f / 3, 0.4f), 0.4f, 1e-6f);
}

// The stick: a dead zone of 0.15, rescaled so that full deflection is 1.
TEST_F(ModesTest, StickDeadZone) {
    struct Case {
        float x, turned;
    };
    for (const Case& c :
         {Case{0.15f, 0.0f}, Case{-0.15f, 0.0f}, Case{1.0f, 1.0f}, Case{-1.0f, -1.0f}, Case{0.575f, 0.5f}}) {
        CAMERA_Init(&g_camera);
        g_camera.targetAngles.z = 1.0f;
        g_cameraPad = CameraPadInput{};
        g_cameraPad.rightX = c.x;
        CAMERA_FollowTarget(&g_camera, nullptr);
        EXPECT_NEAR(g_camera.targetAngles.z, 1.0f + c.turned * 0.15339808f, 1e-5f) << c.x;
    }
    g_cameraPad = CameraPadInput{};
}

// Recentring: within 30 degrees the goal is straight behind the target;
// beyond, it overshoots by the excess times the target's speed / 300.
TEST_F(ModesTest, CentringBehindTheTarget) {
    struct Case {
        float offDegrees, speed, goalOffDegrees;
    };
    for (const Case& c : {Case{20.0f, 150.0f, 0.0f}, Case{50.0f, 150.0f, -10.0f}, Case{-50.0f, 300.0f, 20.0f}}) {
        CAMERA_Init(&g_camera);
        s_target.rotation.z = 1.0f;
        g_camera.target = &s_target;
        g_camera.angles.z = CAMERA_WrapAngle(1.0f + kPi + c.offDegrees * kDeg);
        g_camera.targetSpeed = c.speed;
        CAMERA_CenterBehindTarget(&g_camera, 0);
        EXPECT_NEAR(CAMERA_AngleDifference(g_camera.centreGoal, 1.0f + kPi), c.goalOffDegrees * kDeg, 1e-4f)
            << c.offDegrees;
    }
}

}  // namespace

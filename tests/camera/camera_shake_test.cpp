// Shake of the view point and the lens effects on the projection.
#include "tests/camera/camera_test_kit.h"

#include <cstring>

#include "camera/camera_effects.h"
#include "fx/effect_manager.h"
#include "platform/pc/force_feedback.h"

namespace {

using namespace camtest;

class ShakeTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        FX_ResetAll();
        FX_Update();  // two ticks a frame at the frame factor 1
        CAMERA_SetLensEffect(0, 0, 0, 0);
        strcpy(g_gameTracker.unitName, "hall");
    }
    void TearDown() override {
        CAMERA_SetLensEffect(0, 0, 0, 0);
        CameraTest::TearDown();
    }
};

TEST_F(ShakeTest, TheLongerAndTheStrongerShakeWin) {
    CAMERA_StartShake(&g_camera, 20, 2048);
    EXPECT_EQ(g_camera.shakeTime, 40);
    EXPECT_FLOAT_EQ(g_camera.shakeIntensity, 0.5f);
    // Shorter but stronger: the time stays, the intensity rises.
    CAMERA_StartShake(&g_camera, 5, 8192);
    EXPECT_EQ(g_camera.shakeTime, 40);
    EXPECT_FLOAT_EQ(g_camera.shakeIntensity, 2.0f);
    // Longer but weaker: the time grows, the intensity stays.
    CAMERA_StartShake(&g_camera, 30, 1024);
    EXPECT_EQ(g_camera.shakeTime, 60);
    EXPECT_FLOAT_EQ(g_camera.shakeIntensity, 2.0f);
    // Frames from level code that overflow the tick count are held at its top.
    CAMERA_Init(&g_camera);
    CAMERA_StartShake(&g_camera, 1 << 30, 4096);
    EXPECT_EQ(g_camera.shakeTime, INT16_MAX);
}

// The view point moves by the table entry times the faded amplitude.
TEST_F(ShakeTest, TheOffsetFadesInAndOut) {
    struct Case {
        int16_t time, elapsed, fadeIn, fadeOut;
        float amplitude;
    };
    const Case cases[] = {
        {100, 10, 20, 0, 0.5f},   // half way into the fade-in
        {10, 30, 0, 40, 0.25f},   // a quarter of the fade-out left
        {100, 30, 20, 40, 1.0f},  // held
        {0, 30, 0, 0, 0.0f},      // over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed + 1000 * c.time);
        g_camera.position = Vector(100.0f, 200.0f, 300.0f, 1.0f);
        g_camera.shakeIntensity = 1.0f;
        g_camera.shakeTime = c.time;
        g_camera.shakeElapsed = c.elapsed;
        g_camera.shakeFadeIn = c.fadeIn;
        g_camera.shakeFadeOut = c.fadeOut;
        int16_t* e = g_camera.shakeTable[c.elapsed % 64];
        e[0] = 40;
        e[1] = -80;
        e[2] = 120;
        CAMERA_ApplyShakeOffset(&g_camera);
        EXPECT_FLOAT_EQ(g_camera.viewPoint.x, 100.0f + 40.0f * c.amplitude);
        EXPECT_FLOAT_EQ(g_camera.viewPoint.y, 200.0f - 80.0f * c.amplitude);
        EXPECT_FLOAT_EQ(g_camera.viewPoint.z, 300.0f + 120.0f * c.amplitude);
        EXPECT_EQ(g_camera.viewPoint.w, 1.0f);
        if (c.time > 0) {
            EXPECT_EQ(g_camera.shakeTime, c.time - 2);
            EXPECT_EQ(g_camera.shakeElapsed, c.elapsed + 2);
        }
    }
}

TEST_F(ShakeTest, AFadedShakeCountsItsFadesInTicks) {
    CAMERA_StartShakeFaded(5, 10, 15, 4096);
    EXPECT_EQ(g_camera.shakeTime, 60);
    EXPECT_EQ(g_camera.shakeFadeIn, 10);
    EXPECT_EQ(g_camera.shakeFadeOut, 30);
    // The shake runs out: the view point is the eye again.
    for (int i = 0; i < 30; ++i) CAMERA_ApplyShakeOffset(&g_camera);
    EXPECT_EQ(g_camera.shakeTime, 0);
    g_camera.position = Vector(1.0f, 2.0f, 3.0f);
    CAMERA_ApplyShakeOffset(&g_camera);
    EXPECT_EQ(g_camera.viewPoint.x, 1.0f);
    EXPECT_EQ(g_camera.viewPoint.z, 3.0f);
}

// The rumble's level is capped at 255 and its length is never below 16384
// (the force feedback's units, 122880 a second).
TEST_F(ShakeTest, TheRumbleIsCappedAndLastsAtLeastItsFloor) {
    CAMERA_ShakeWithRumble(&g_camera, 3, 4096);
    EXPECT_FLOAT_EQ(g_padShockPads[0].directLevel2, 1.0f);
    EXPECT_FLOAT_EQ(g_padShockPads[0].directTimer2, 16384.0f / 122880.0f);
    CAMERA_Init(&g_camera);
    CAMERA_ShakeWithRumble(&g_camera, 20000, 256);  // 1/16: level 128
    EXPECT_FLOAT_EQ(g_padShockPads[0].directLevel2, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(g_padShockPads[0].directTimer2, 32767.0f / 122880.0f);
    PADSHOCK_SetDirectMotor2(0, 0);
}

// The pulse kind, worked by hand: the phase gains 2 x 256 a frame and
// passes a turn on frame 9 and every 8 frames after; the countdown then
// runs 6, 4, 2, 0, giving cos 135, 90, 45 and 0 degrees of half the range.
TEST_F(ShakeTest, PulsesOverThirtyFrames) {
    CAMERA_SetLensEffect(3, 2048, 256, 8 << 16);
    CAMERA_SetLensEffect(6, 2048, 256, 8 << 16);  // the same pulse, reporting its factor
    const float pulse[4] = {512.0f - 181.02f, 512.0f, 512.0f + 181.02f, 768.0f};
    for (int frame = 1; frame <= 30; ++frame) {
        SCOPED_TRACE(frame);
        const float factor = CAMERA_UpdateLensEffect(&g_camera);
        const int inPulse = frame >= 9 ? (frame - 9) % 8 : 8;
        const float p = inPulse < 4 ? pulse[inPulse] : 512.0f;
        EXPECT_NEAR(g_camera.projectionDistance, p, 0.6f);
        EXPECT_NEAR(factor, p / 512.0f, 0.002f);
    }
}

TEST_F(ShakeTest, LensKindsThatNeedNoNoise) {
    // A kind with no amplitude leaves the projection alone.
    CAMERA_SetProjectionDistance(&g_camera, 600.0f);
    CAMERA_SetLensEffect(2, 0, 100, 0);
    EXPECT_EQ(CAMERA_UpdateLensEffect(&g_camera), 1.0f);
    EXPECT_EQ(g_camera.projectionDistance, 600.0f);
    // The jitter stays within a quarter turn of the amplitude around 512.
    CAMERA_SetLensEffect(1, 4096, 0, 0);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(CAMERA_UpdateLensEffect(&g_camera), 1.0f);
        EXPECT_GE(g_camera.projectionDistance, 256.0f);
        EXPECT_LT(g_camera.projectionDistance, 768.0f);
    }
    // The drifting wobble with a speed below 16 draws no noise: the drift
    // sits at its floor of a quarter of the speed and the phase creeps.
    CAMERA_SetLensEffect(7, 4096, 8, 0);
    for (int i = 0; i < 30; ++i) {
        const float f = CAMERA_UpdateLensEffect(&g_camera);
        EXPECT_TRUE(std::isfinite(f));
        EXPECT_NEAR(f, 1.25f, 0.01f);  // cos of a phase below 15 units is about 1
    }
    EXPECT_FLOAT_EQ(g_cameraLens.driftRatio, 0.25f);
    // The ramped kind while its amplitude truncates to 0 but its noise
    // weight does not: no noise, the plain projection.
    CAMERA_SetLensEffect(14, 1, 0, 4);
    for (int i = 0; i < 3; ++i) CAMERA_UpdateLensEffect(&g_camera);
    EXPECT_FLOAT_EQ(g_cameraLens.ramp, 0.75f);
    EXPECT_EQ(g_camera.projectionDistance, 512.0f);
}

TEST_F(ShakeTest, ZoomKindsAndThePlaceBoundKind) {
    // Kind 11 reports the projection's zoom; 12 backs the eye away so the
    // player keeps its size: eye 1000 from both the player and the focus,
    // zoomed twice, gives twice the distance.
    g_gameTracker.playerInstance = &s_target;
    s_target.position = Vector(0.0f, 0.0f, 0.0f);
    g_camera.position = Vector(0.0f, -1000.0f, 0.0f);
    g_camera.focus = Vector(0.0f, 0.0f, 0.0f);
    CAMERA_SetProjectionDistance(&g_camera, 1024.0f);
    CAMERA_SetLensEffect(11, 0, 0, 0);
    EXPECT_FLOAT_EQ(CAMERA_UpdateLensEffect(&g_camera), 2.0f);
    CAMERA_SetLensEffect(12, 0, 0, 0);
    EXPECT_FLOAT_EQ(CAMERA_UpdateLensEffect(&g_camera), 2.0f);
    // The place-bound kind ends itself in any other unit.
    CAMERA_SetLensEffect(13, 100, 0, 0);
    EXPECT_EQ(CAMERA_UpdateLensEffect(&g_camera), 1.0f);
    EXPECT_EQ(g_cameraLens.kind, 0);
    EXPECT_EQ(g_camera.projectionDistance, 512.0f);
    // In its unit, far from its point, it ends too; near it, it runs.
    strcpy(g_gameTracker.unitName, "Strong4A");
    s_target.position = Vector(19513.0f, -2772.0f - 15000.0f, -10369.0f);
    CAMERA_SetLensEffect(13, 100, 0, 0);
    EXPECT_EQ(CAMERA_UpdateLensEffect(&g_camera), 1.0f);
    EXPECT_EQ(g_cameraLens.kind, 13);
    s_target.position.y -= 5000.0f;
    CAMERA_UpdateLensEffect(&g_camera);
    EXPECT_EQ(g_cameraLens.kind, 0);
    g_gameTracker.playerInstance = nullptr;
}

}  // namespace

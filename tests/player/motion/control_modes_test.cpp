// Her steering: the quadrant codes, the control modes' turns from the stick
// fields, mode changes and the swim pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/angles.h"
#include "player/motion/control_modes.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr float kPi = 3.14159265f;
// A rate r (4096ths of a turn) turns r π / 2048 radians a frame.
float Step(float rate, float factor = 1.0f) {
    return rate * kPi / 2048.0f * factor;
}

class ControlModesTest : public ::testing::Test {
protected:
    ControlModesTest() : bytes((kPlayerTuningSize + 15) & ~15u, 0) {
        saved = g_playerTuningBlock;
        savedTimeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        Put(kTuningDefaultTurnRate, int16_t(100));
        Put(kTuningTurnRateLowest, int16_t(300));
        Put(kTuningTurnRateHighest, int16_t(200));
        Put(kTuningSurfaceYawRate, int16_t(50));
        Put(kTuningSurfaceYawRateCalm, int16_t(60));
        Put(kTuningSurfaceYawRateFast, int16_t(70));
        g_playerTuningBlock = PlayerTuning{bytes.data()};
        gPlayer = &data;
    }
    ~ControlModesTest() override {
        g_playerTuningBlock = saved;
        g_gameTracker.timeMult = savedTimeMult;
        gPlayer = nullptr;
    }
    template <class T>
    void Put(TuningField<T> field, T value) {
        memcpy(bytes.data() + field.offset, &value, sizeof value);
    }
    // The stick at `heading` (world) with her heading h.
    void Stick(float magnitude, float stickHeading) {
        data.stickMagnitude = magnitude * 4096.0f;
        data.stickHeading = stickHeading;
        // At rest the processor reports no direction either.
        data.stickRelAngle = magnitude != 0.0f ? MATH_AngleDifference(player.rotation.z, stickHeading) : 0.0f;
    }

    std::vector<uint8_t> bytes;
    PlayerTuning saved;
    float savedTimeMult;
    PlayerData data{};
    Instance player{};
};

TEST(StickQuadrant, CodesByAngleAndTheirBorders) {
    struct Case {
        float angle;
        uint32_t code;
    } cases[] = {
        {0.0f, kStickMessageAhead},
        {kPi / 4.0f - 0.001f, kStickMessageAhead},
        {kPi / 4.0f, kStickMessageRight},
        {-kPi / 4.0f, kStickMessageLeft},
        {-kPi / 4.0f + 0.001f, kStickMessageAhead},
        {3.0f * kPi / 4.0f, kStickMessageBehind},
        {-3.0f * kPi / 4.0f, kStickMessageBehind},
        {3.0f * kPi / 4.0f - 0.001f, kStickMessageRight},
        {kPi, kStickMessageBehind},
        {2.0f * kPi + 0.1f, kStickMessageAhead},  // wrapped first
    };
    for (const Case& c : cases) EXPECT_EQ(PLAYER_StickQuadrantMessage(c.angle), c.code) << c.angle;
}

TEST_F(ControlModesTest, ModesTurnHerHeading) {
    // mode, stick magnitude and heading, her heading, rate before, frame
    // factor → her heading, the rate after. Expected turns by hand from the
    // rate rule r π / 2048 per frame.
    struct Case {
        int32_t mode;
        float magnitude, stickHeading, heading, rate, factor;
        float expectedHeading, expectedRate;
    } cases[] = {
        // Mode 0 never turns.
        {0, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        // Mode 1: rate 0 takes the tuning's 100; a caller's rate stays.
        {1, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, Step(100), 100.0f},
        {1, 1.0f, 1.0f, 0.0f, 40.0f, 2.0f, Step(40, 2.0f), 40.0f},
        // Mode 1 reaches a target within one step exactly.
        {1, 1.0f, 0.05f, 0.0f, 0.0f, 1.0f, 0.05f, 100.0f},
        // Mode 1 at rest does nothing, rate untouched.
        {1, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        // Mode 13 follows the heading opposite the stick (2 − π, turned toward
        // the shorter way round).
        {13, 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, -Step(100), 100.0f},
        // Mode 7 clears the rate.
        {7, 1.0f, 1.0f, 0.0f, 55.0f, 1.0f, 0.0f, 0.0f},
        // Mode 8: the stick at rest clears the rate; deflected takes 50.
        {8, 0.0f, 1.0f, 0.0f, 55.0f, 1.0f, 0.0f, 0.0f},
        {8, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, Step(50), 50.0f},
        // Mode 14 only between 20 and 160 degrees off her heading; the
        // rate is raised to the lowest 300.
        {14, 1.0f, 0.3f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {14, 1.0f, 2.9f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {14, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, -Step(300), 300.0f},
        {14, 1.0f, 1.0f, 0.0f, 500.0f, 1.0f, -Step(500), 500.0f},
        // Modes 11 and 12 do not turn.
        {11, 1.0f, 1.0f, 0.0f, 10.0f, 1.0f, 0.0f, 10.0f},
        {12, 1.0f, 1.0f, 0.0f, 10.0f, 1.0f, 0.0f, 10.0f},
    };
    for (const Case& c : cases) {
        player.rotation = Vector(0.0f, 0.0f, c.heading);
        data.controlMode = c.mode;
        data.turnRate = c.rate;
        g_gameTracker.timeMult = c.factor;
        Stick(c.magnitude, c.stickHeading);
        PLAYER_SteerByControlMode(&player);
        EXPECT_NEAR(MATH_WrapAnglePi(player.rotation.z), c.expectedHeading, 1e-5f) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(data.turnRate, c.expectedRate) << "mode " << c.mode;
    }
}

TEST_F(ControlModesTest, FacePointModesUse256UnlessTheCallerSetARate) {
    // Mode 4 faces the point at (10, 0): heading π/2 (forward is (sin h, −cos h)).
    data.turnPoint = Vector(10.0f, 0.0f, 0.0f);
    data.controlMode = 4;
    data.turnRate = 0.0f;
    PLAYER_SteerByControlMode(&player);
    EXPECT_EQ(data.turnRate, 256.0f);
    EXPECT_NEAR(player.rotation.z, Step(256), 1e-5f);
    data.turnRate = 2048.0f;  // a half turn a frame reaches it
    PLAYER_SteerByControlMode(&player);
    EXPECT_NEAR(player.rotation.z, kPi / 2.0f, 1e-5f);
    // Mode 5 turns to the heading in the point's third word.
    data.controlMode = 5;
    data.turnPoint = Vector(0.0f, 0.0f, 0.1f);
    data.turnRate = 0.0f;
    player.rotation.z = 0.0f;
    PLAYER_SteerByControlMode(&player);
    EXPECT_NEAR(player.rotation.z, 0.1f, 1e-6f);
}

TEST_F(ControlModesTest, TimedTurnsUseUpTheirRemainder) {
    // Mode 10: a remaining turn of 0.3 at rate 40 (0.0614 a frame) shrinks by
    // a step each frame and ends at exactly 0 with the heading 0.3 on.
    data.controlMode = 10;
    data.turnRate = 40.0f;
    data.turnTarget = 0.3f;
    int frames = 0;
    while (data.turnTarget != 0.0f && frames < 20) {
        PLAYER_SteerByControlMode(&player);
        ++frames;
    }
    EXPECT_EQ(frames, int(std::ceil(0.3f / Step(40))));
    EXPECT_NEAR(player.rotation.z, 0.3f, 1e-5f);
    PLAYER_SteerByControlMode(&player);
    EXPECT_EQ(data.turnRate, 0.0f) << "a used-up turn clears its rate";
    // Mode 9 turns to its target and then clears the rate.
    PLAYER_SetTurnTargetHeading(-0.2f);
    EXPECT_NEAR(data.turnTarget, 2.0f * kPi - 0.2f, 1e-5f);
    data.controlMode = 9;
    data.turnRate = 4096.0f;
    PLAYER_SteerByControlMode(&player);
    EXPECT_NEAR(MATH_WrapAnglePi(player.rotation.z), -0.2f, 1e-5f);
    PLAYER_SteerByControlMode(&player);
    EXPECT_EQ(data.turnRate, 0.0f);
}

TEST_F(ControlModesTest, ModeFifteenWithoutAnAnimationTurnsAtTheHighestRate) {
    // No frames left (she has no animation): the highest rate, in radians.
    data.controlMode = 15;
    Stick(1.0f, 1.0f);
    PLAYER_SteerByControlMode(&player);
    EXPECT_NEAR(data.turnRate, Step(200), 1e-6f);
    EXPECT_NEAR(player.rotation.z, Step(200), 1e-6f);
}

TEST_F(ControlModesTest, ChangingModes) {
    player.rotation.z = 1.25f;
    data.controlMode = 0;
    data.turnRate = 77.0f;
    PLAYER_SetControlMode(&player, 0);
    EXPECT_EQ(data.turnRate, 77.0f) << "the same mode again changes nothing";
    PLAYER_SetControlMode(&player, 1);
    EXPECT_EQ(data.controlMode, 1);
    EXPECT_EQ(data.turnRate, 0.0f);
    EXPECT_EQ(data.stickHeading, 1.25f);
    PLAYER_SetControlMode(&player, 8);
    EXPECT_EQ(data.waterSteering, 1);
    data.pitchRotation = Vector(-0.5f, 0.0f, 0.0f);
    PLAYER_SetControlMode(&player, 6);
    EXPECT_EQ(data.pitchRotation.x, -0.5f) << "from 8 into 6 the pitch stays";
    EXPECT_EQ(data.waterSteering, 1);
    PLAYER_SetControlMode(&player, 8);
    PLAYER_SetControlMode(&player, 3);
    EXPECT_EQ(data.pitchRotation.x, 0.0f) << "leaving 8 for a dry mode levels her";
    EXPECT_EQ(data.waterSteering, 0);
    data.faceObject.instance = &player;
    PLAYER_SetControlMode(&player, 0);
    EXPECT_EQ(data.faceObject.instance, nullptr) << "leaving 3 forgets the object";
    g_playerMaxTimedTurnRate = 0.0f;
    PLAYER_SetMaxTimedTurnRate(1e13f);
    EXPECT_EQ(g_playerMaxTimedTurnRate, 1e13f);
}

TEST_F(ControlModesTest, SwimPitchNeverPassesItsTarget) {
    // Diving with action 135 needs her input; without it the target is her
    // own pitch and the speed stops. With a pitch speed already running the
    // limit on its side stops her at the target.
    Put(kTuningSwimPitchAccel, int16_t(10));
    Put(kTuningSwimPitchLimit, int16_t(400));
    Put(kTuningSwimPitchAccelCalm, int16_t(10));
    Put(kTuningSwimPitchLimitCalm, int16_t(400));
    Put(kTuningSwimPitchLowest, int16_t(-80));
    Put(kTuningSwimTiltRange, int16_t(80));
    data.controlMode = 2;
    data.pitchRotation = Vector(-0.2f, 0.0f, 0.0f);  // pitch 0.2
    data.pitchSpeed = 300.0f;
    Stick(0.0f, 0.0f);
    PLAYER_SteerByControlMode(&player);
    EXPECT_EQ(data.pitchSpeed, 0.0f) << "at its target the pitch speed is 0";
    EXPECT_NEAR(-data.pitchRotation.x, 0.2f, 1e-6f);
    // The yaw follows the stick at the set's rate (the calm set while the
    // stick rests).
    Put(kTuningSwimYawRateCalm, int16_t(100));
    Stick(0.0f, 1.0f);
    data.pitchSpeed = 0.0f;
    player.rotation.z = 0.0f;
    PLAYER_SteerByControlMode(&player);
    EXPECT_NEAR(player.rotation.z, Step(100), 1e-6f);
}

}  // namespace

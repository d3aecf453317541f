// The slow-motion aim phase with a millisecond clock the test moves: the
// ramps back run on wall-clock time whatever the game's time scale, keys of
// kind 0 never start the phase, and the states that abort it bring normal
// time back at once.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/slow_motion.h"
#include "player/targets/aim_point.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

uint64_t s_now = 0;
uint64_t Now() {
    return s_now;
}

// The kit's tuning: phase scale 0.25, armed scale 0.5, an armed ramp of 10
// frames, a phase of 60, ramps back of 30 (after the armed stage) and 45
// (after the phase).
class SlowMotionTest : public PlayerTest {
public:
    void Start(const PlayerKitTuning& tuning = {}) {
        s_now = 100000;
        PLAYER_SetSlowMotionClock(Now);
        PLAYER_SetSlowMotionKeys(nullptr);
        Birth(tuning);
        ASSERT_NE(gPlayer, nullptr);
        Base(5);
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.timeScale = 1.0f;
        gPlayer->controlFlags = 0;
    }
    ~SlowMotionTest() override {
        PLAYER_SetSlowMotionClock(nullptr);
        PLAYER_SetSlowMotionKeys(nullptr);
        PLAYER_ResetFocusMarks();
        g_gameTracker.timeScale = 1.0f;
    }
    void Arm() { PLAYER_StartFocus(nullptr, 100.0f, 0); }
};

TEST_F(SlowMotionTest, TheRampBackLastsItsFramesOfWallClockTime) {
    Start();
    Base(24);
    Arm();
    PLAYER_StartSlowMotion(1);
    ASSERT_TRUE(gPlayer->controlFlags & PLAYERCTRL_LOCKED);
    // The phase's ramp down to 0.25 takes its 60 frames: 2000 ms.
    s_now += 2000;
    PLAYER_UpdateSlowMotion();
    EXPECT_FLOAT_EQ(g_gameTracker.timeScale, 0.25f);
    // She leaves the aiming states: the phase ends and time eases back over
    // 45 frames of 1/30 s, 1500 ms, however slow the game runs meanwhile.
    Base(5);
    PLAYER_UpdateSlowMotion();
    EXPECT_FALSE(gPlayer->controlFlags & (PLAYERCTRL_LOCKED | PLAYERCTRL_29));
    const struct {
        uint64_t at;  // ms after the end
        float scale;
    } points[] = {{0, 0.25f}, {300, 0.4f}, {750, 0.625f}, {1200, 0.85f}, {1499, 0.9995f}, {1500, 1.0f}, {4000, 1.0f}};
    const uint64_t end = s_now;
    for (const auto& p : points) {
        s_now = end + p.at;
        PLAYER_UpdateSlowMotion();
        EXPECT_NEAR(g_gameTracker.timeScale, p.scale, 1e-4f) << p.at << " ms";
    }
}

TEST_F(SlowMotionTest, AClockThatStepsBackCountsAsNoTime) {
    Start();
    Base(24);
    Arm();
    PLAYER_StartSlowMotion(1);
    s_now += 2000;
    PLAYER_UpdateSlowMotion();
    Base(5);
    PLAYER_UpdateSlowMotion();
    s_now += 750;
    PLAYER_UpdateSlowMotion();
    const float halfway = g_gameTracker.timeScale;
    EXPECT_NEAR(halfway, 0.625f, 1e-4f);
    s_now -= 5000;
    PLAYER_UpdateSlowMotion();
    EXPECT_FLOAT_EQ(g_gameTracker.timeScale, halfway);
    s_now += 750;  // from the stepped-back reading on
    PLAYER_UpdateSlowMotion();
    EXPECT_NEAR(g_gameTracker.timeScale, 1.0f, 1e-4f);
}

TEST_F(SlowMotionTest, KeysOfKindZeroNeverStartThePhase) {
    Start();
    Base(24);
    static const SlowMotionKey keys[] = {{7, 0}, {8, 2}, {9, 1}};
    static const SlowMotionKeyTable table = {3, keys};
    PLAYER_SetSlowMotionKeys(&table);
    const struct {
        int16_t key;
        bool starts;
        int8_t keyMode;
    } cases[] = {{7, false, 0}, {8, true, 1}, {9, true, 0}, {12, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        gPlayer->controlFlags = 0;
        Arm();
        PLAYER_StartSlowMotion(c.key);
        EXPECT_EQ(bool(gPlayer->controlFlags & PLAYERCTRL_LOCKED), c.starts);
        EXPECT_EQ(bool(gPlayer->controlFlags & PLAYERCTRL_29), c.starts);
        EXPECT_EQ(PLAYER_GetSlowMotionKeyMode(), c.keyMode);
        // The armed stage ends either way.
        EXPECT_FALSE(gPlayer->controlFlags & PLAYERCTRL_FOCUS);
        if (c.starts) EXPECT_FLOAT_EQ(gPlayer->focus.endScale, 0.25f);
    }
    // Not armed, or already in a phase: nothing starts.
    gPlayer->controlFlags = 0;
    PLAYER_StartSlowMotion(9);
    EXPECT_FALSE(gPlayer->controlFlags & PLAYERCTRL_LOCKED);
}

TEST_F(SlowMotionTest, StatesTwelveThirteenAndSixteenBringNormalTimeBackAtOnce) {
    Start();
    for (int32_t state : {12, 13, 16}) {
        SCOPED_TRACE(state);
        Base(5);
        gPlayer->controlFlags = 0;
        g_gameTracker.timeScale = 1.0f;
        Arm();
        for (int i = 0; i < 5; ++i) PLAYER_UpdateSlowMotion();
        // Halfway down the armed ramp of 10 frames toward 0.5.
        EXPECT_NEAR(g_gameTracker.timeScale, 0.75f, 1e-4f);
        Base(state);
        PLAYER_UpdateSlowMotion();
        EXPECT_FLOAT_EQ(g_gameTracker.timeScale, 1.0f);
        EXPECT_FALSE(gPlayer->controlFlags & PLAYERCTRL_FOCUS);
    }
}

TEST_F(SlowMotionTest, AnArmedRampOfNoFramesReachesItsScaleAtOnce) {
    PlayerKitTuning tuning;
    tuning.slowRampFrames = 0;
    Start(tuning);
    Arm();
    PLAYER_UpdateSlowMotion();
    EXPECT_FLOAT_EQ(g_gameTracker.timeScale, 0.5f);
}

// The camera glides from its own distances to the phase's over the phase's
// 60 frames (2000 ms) and back over the 45 of the ramp back (1500 ms), on
// the wall clock; then its own settings return.
TEST_F(SlowMotionTest, TheCameraGlidesToThePhaseDistancesAndBack) {
    PlayerKitTuning tuning;
    tuning.phaseProjection = 300.0f;
    tuning.phaseDistance = 1000;
    Start(tuning);
    Base(24);
    g_camera.projectionDistance = 500.0f;
    g_camera.distance = g_camera.targetDistance = g_camera.requestedDistance = g_camera.limitedDistance = 2000.0f;
    Arm();
    PLAYER_StartSlowMotion(1);
    const struct {
        uint64_t at;  // ms after the start
        float distance, projection;
    } in[] = {{0, 2000.0f, 500.0f}, {1000, 1500.0f, 400.0f}, {2000, 1000.0f, 300.0f}, {3000, 1000.0f, 300.0f}};
    const uint64_t start = s_now;
    for (const auto& p : in) {
        s_now = start + p.at;
        PLAYER_UpdateSlowMotion();
        EXPECT_NEAR(g_camera.distance, p.distance, 0.01f) << p.at << " ms";
        EXPECT_NEAR(g_camera.requestedDistance, p.distance, 0.01f) << p.at << " ms";
        EXPECT_NEAR(g_camera.projectionDistance, p.projection, 0.01f) << p.at << " ms";
    }
    Base(5);
    PLAYER_UpdateSlowMotion();
    ASSERT_TRUE(gPlayer->controlFlags & PLAYERCTRL_FOCUS_ENDED) << "the camera's return is pending";
    const struct {
        uint64_t at;  // ms after the end
        float distance, projection;
    } out[] = {{750, 1500.0f, 400.0f}, {1500, 2000.0f, 500.0f}};
    const uint64_t end = s_now;
    for (const auto& p : out) {
        s_now = end + p.at;
        PLAYER_UpdateSlowMotion();
        EXPECT_NEAR(g_camera.distance, p.distance, 0.01f) << p.at << " ms";
        EXPECT_NEAR(g_camera.projectionDistance, p.projection, 0.01f) << p.at << " ms";
    }
    EXPECT_FALSE(gPlayer->controlFlags & PLAYERCTRL_FOCUS_ENDED) << "the camera is back";
}

// Without the phase's distances the camera keeps its own.
TEST_F(SlowMotionTest, AnUntunedPhaseLeavesTheCameraAlone) {
    Start();
    Base(24);
    g_camera.projectionDistance = 500.0f;
    g_camera.distance = 2000.0f;
    Arm();
    PLAYER_StartSlowMotion(1);
    s_now += 1000;
    PLAYER_UpdateSlowMotion();
    EXPECT_EQ(g_camera.projectionDistance, 500.0f);
    EXPECT_EQ(g_camera.distance, 2000.0f);
}

// Aiming longer than the weapon's limit (the kit's aim blocks allow 120
// frames) ends the phase as leaving the aiming states does.
TEST_F(SlowMotionTest, AimingPastTheWeaponsLimitEndsThePhase) {
    Start();
    ASSERT_NE(gPlayer->aimController, nullptr);
    for (float aimed : {119.0f, 120.0f, 121.0f}) {
        SCOPED_TRACE(aimed);
        gPlayer->controlFlags = 0;
        Base(24);
        Arm();
        PLAYER_StartSlowMotion(1);
        ASSERT_TRUE(gPlayer->controlFlags & PLAYERCTRL_LOCKED);
        gPlayer->aimController->aimTime = aimed;
        PLAYER_UpdateSlowMotion();
        EXPECT_EQ(bool(gPlayer->controlFlags & PLAYERCTRL_LOCKED), aimed <= 120.0f);
    }
}

// The armed stage in local states 42 and 29 marks her statistics.
TEST_F(SlowMotionTest, TheArmedStageInStatesFortyTwoAndTwentyNineIsCounted) {
    Start();
    for (int32_t state : {5, 42, 29}) {
        SCOPED_TRACE(state);
        g_playerProgress.statistics = 0;
        gPlayer->controlFlags = 0;
        Base(state);
        Arm();
        PLAYER_UpdateSlowMotion();
        EXPECT_EQ(g_playerProgress.statistics, state == 5 ? 0 : 0x4);
    }
}

}  // namespace

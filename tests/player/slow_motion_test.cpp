// The slow-motion aim phase with a millisecond clock the test moves: the
// ramps back run on wall-clock time whatever the game's time scale, keys of
// kind 0 never start the phase, and the states that abort it bring normal
// time back at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/slow_motion.h"
#include "player/targets/aim_point.h"
#include "tests/player/player_test_kit.h"
#include "world/units/object_format.h"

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

// --- The framing camera ------------------------------------------------------------------

namespace {

constexpr float kQuarterPi = 0.7853982f;
constexpr float kRoot2 = 1.4142136f;

// From an eye looking along a heading, how far (radians) a body of radius r
// at c reaches from the view's centre line, by plain trigonometry.
float ReachFromCentre(const Vector& eye, float heading, const Vector& c, float r) {
    const float dx = c.x - eye.x, dy = c.y - eye.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Heading h looks along (sin h, -cos h).
    const float along = dx * std::sin(heading) - dy * std::cos(heading);
    const float across = dx * std::cos(heading) + dy * std::sin(heading);
    return std::fabs(std::atan2(across, along)) + std::asin(std::min(1.0f, r / distance));
}

}  // namespace

// Eyes worked out by hand: with the eye on the line from her to the aimed
// point, the nearer or the larger body fills the 90-degree view, its edge
// 45 degrees off the line, so the eye stands r / sin 45 from its centre.
TEST(FramingSolveTest, TheEyeStandsWhereTheTighterBodyFillsTheView) {
    const float a = 0.3926991f;  // half of a quarter turn: the callers' offset
    const struct {
        const char* name;
        FramingScene scene;
        float offset;
        Vector eye;
        float heading;
    } cases[] = {
        // Her body of 100 is the tight one: 141.42 behind her, looking at the point.
        {"her body, looking -y", {Vector(0, 0, 50), Vector(0, -1000, 0), 100.0f, 50.0f}, 0.0f,
         Vector(0, 100 * kRoot2, 50), 0.0f},
        {"her body, looking +x", {Vector(10, 20, 0), Vector(1010, 20, 0), 100.0f, 50.0f}, 0.0f,
         Vector(10 - 100 * kRoot2, 20, 0), 1.5707964f},
        // Looking -x: the heading wraps into [0, 2 pi).
        {"her body, looking -x", {Vector(0, 0, 0), Vector(-1000, 0, 0), 100.0f, 0.0f}, 0.0f,
         Vector(100 * kRoot2, 0, 0), 4.712389f},
        // A large body 100 ahead: its centre stands 141.42 from the eye, so
        // the eye is 41.42 behind her.
        {"the target's body", {Vector(0, 0, 0), Vector(0, -100, 0), 10.0f, 100.0f}, 0.0f,
         Vector(0, 100 * kRoot2 - 100, 0), 0.0f},
        // Turned off the line by the callers' offset: her body still sets the
        // distance (the aimed point lies within 22.5 degrees of her), and
        // the eye looks straight at her.
        {"turned off the line", {Vector(0, 0, 0), Vector(0, -1000, 0), 100.0f, 0.0f}, a,
         Vector(-100 * kRoot2 * std::sin(a), 100 * kRoot2 * std::cos(a), 0), a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vector eye;
        float heading = -1.0f;
        ASSERT_TRUE(PLAYER_SolveFramingPosition(c.scene, 2.0f * kQuarterPi, c.offset, &eye, &heading));
        EXPECT_NEAR(eye.x, c.eye.x, 0.05f);
        EXPECT_NEAR(eye.y, c.eye.y, 0.05f);
        EXPECT_NEAR(eye.z, c.eye.z, 1e-4f);
        EXPECT_NEAR(heading, c.heading, 1e-3f);
    }
}

// Scenes no hand worked out: both bodies stay inside the view's half-width,
// one touches its edge (the eye is as near as it can be), the eye is behind
// her, and the heading lies in [0, 2 pi).
TEST(FramingSolveTest, BothBodiesStayInViewFromBehindHer) {
    const struct {
        FramingScene scene;
        float fov, offset;
    } cases[] = {
        {{Vector(0, 0, 0), Vector(300, -400, 0), 60.0f, 120.0f}, 2.0f * kQuarterPi, 0.3926991f},
        {{Vector(-50, 80, 10), Vector(-900, 200, 40), 80.0f, 40.0f}, 2.0f * kQuarterPi, 0.3926991f},
        {{Vector(0, 0, 0), Vector(100, 100, 0), 50.0f, 200.0f}, 1.2f, -0.5f},
        {{Vector(5, 5, 0), Vector(5, 3000, 0), 100.0f, 300.0f}, 0.6f, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene.target.x << "," << c.scene.target.y);
        Vector eye;
        float heading = -1.0f;
        ASSERT_TRUE(PLAYER_SolveFramingPosition(c.scene, c.fov, c.offset, &eye, &heading));
        EXPECT_GE(heading, 0.0f);
        EXPECT_LT(heading, 6.2831855f);
        const float half = c.fov * 0.5f;
        const float her = ReachFromCentre(eye, heading, c.scene.player, c.scene.playerRadius);
        const float target = ReachFromCentre(eye, heading, c.scene.target, c.scene.targetRadius);
        EXPECT_LE(her, half + 1e-3f);
        EXPECT_LE(target, half + 1e-3f);
        EXPECT_NEAR(std::max(her, target), half, 2e-3f) << "the eye could stand nearer";
        const Vector toHer(c.scene.player.x - eye.x, c.scene.player.y - eye.y, 0);
        const Vector ahead(c.scene.target.x - c.scene.player.x, c.scene.target.y - c.scene.player.y, 0);
        EXPECT_GT(toHer.x * ahead.x + toHer.y * ahead.y, 0.0f) << "the eye is behind her";
    }
}

TEST(FramingSolveTest, NothingToFrameWritesNothing) {
    const struct {
        FramingScene scene;
        float fov;
    } cases[] = {
        {{Vector(10, 10, 0), Vector(10, 10, 500), 100.0f, 50.0f}, 1.0f},  // above her: no direction
        {{Vector(0, 0, 0), Vector(0, -100, 0), 100.0f, 50.0f}, 0.0f},     // no view
    };
    for (const auto& c : cases) {
        Vector eye(7, 7, 7);
        float heading = 3.0f;
        EXPECT_FALSE(PLAYER_SolveFramingPosition(c.scene, c.fov, 0.0f, &eye, &heading));
        EXPECT_EQ(eye.x, 7.0f);
        EXPECT_EQ(heading, 3.0f);
    }
}

// The phase's framing camera with her alone (no weapon target): the framed
// point is 200 before her, her body of radius 300 fills the 90-degree view,
// so the eye stands 300 x sqrt 2 from her first segment, turned 22.5 degrees
// off her facing, and looks straight at her. The camera follows that record
// in mode 0 while the phase lasts, each frame anew, and her again after.
TEST_F(SlowMotionTest, TheFramingCameraFollowsHerFromBehindThenLetsGo) {
    Start();
    const ObjectModel* model = OBJECT_GetModel(player->object, player->model);
    ASSERT_TRUE(model && model->boundingRadius == 300.0f) << "the kit's heroine is 300 across";
    Matrix* segment = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
    ASSERT_NE(segment, nullptr);
    segment->m[3][0] = 40.0f;
    segment->m[3][1] = -60.0f;
    segment->m[3][2] = 120.0f;
    Base(24);
    Arm();
    PLAYER_StartSlowMotion(1);
    Instance* record = CAMERA_GetFreeTarget();
    EXPECT_EQ(g_camera.mode, CAMERA_MODE_FOLLOW);
    EXPECT_EQ(g_camera.target.Get(), record);
    const float a = 0.3926991f, back = 300.0f * kRoot2;
    EXPECT_NEAR(record->position.x, 40.0f - back * std::sin(a), 0.05f);
    EXPECT_NEAR(record->position.y, -60.0f + back * std::cos(a), 0.05f);
    EXPECT_NEAR(record->position.z, 120.0f, 1e-4f);
    EXPECT_NEAR(record->rotation.z, a, 1e-3f);
    // She moves 500 along x: the next frame's eye moves with her.
    segment->m[3][0] += 500.0f;
    s_now += 100;
    PLAYER_UpdateSlowMotion();
    EXPECT_NEAR(record->position.x, 540.0f - back * std::sin(a), 0.05f);
    EXPECT_NEAR(record->position.y, -60.0f + back * std::cos(a), 0.05f);
    // She leaves the aiming states: the camera follows her again.
    Base(5);
    PLAYER_UpdateSlowMotion();
    EXPECT_EQ(g_camera.target.Get(), player);
}

TEST_F(SlowMotionTest, WithoutTheFramingCameraTheCameraKeepsFollowingHer) {
    PlayerKitTuning tuning;
    tuning.framingCamera = -1;
    Start(tuning);
    CAMERA_SetTarget(&g_camera, player);
    Base(24);
    Arm();
    PLAYER_StartSlowMotion(1);
    ASSERT_TRUE(gPlayer->controlFlags & PLAYERCTRL_LOCKED);
    s_now += 100;
    PLAYER_UpdateSlowMotion();
    EXPECT_EQ(g_camera.target.Get(), player);
}

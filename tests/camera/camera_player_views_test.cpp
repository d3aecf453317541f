// The look, aim and held-object views and the aim input and assist.
#include "tests/camera/camera_test_kit.h"

#include "camera/camera_player_views.h"
#include "core/game_variables.h"
#include "core/math/quaternion.h"
#include "player/player.h"
#include "player/targets/target_lists.h"
#include "tests/player/player_machine_stub.h"

namespace {

using namespace camtest;

class PlayerViewsTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        s_player = PlayerData{};
        s_machine = std::make_unique<PlayerMachineStub>();
        s_machine->SetBase(0);
        gPlayer = &s_player;
        g_gameTracker.playerInstance = &s_target;
        CAMERA_SetTarget(&g_camera, &s_target);
        GAMEVAR_Set(14, 1.0f, false);
        GAMEVAR_Set(15, 1.0f, false);
        g_cameraPad = CameraPadInput{};
    }
    void TearDown() override {
        gPlayer = nullptr;
        s_machine.reset();
        g_cameraPad = CameraPadInput{};
        s_target.flags = 0;
        s_target.fade = 0.0f;
        CameraTest::TearDown();
    }
    static inline PlayerData s_player;
    static inline std::unique_ptr<PlayerMachineStub> s_machine;
};

// The player fades out as the look view closes in: gone at 64, whole at
// 576, where g = 4096 - (distance - 64) x 8 runs out.
TEST_F(PlayerViewsTest, TheLookViewFadesThePlayer) {
    struct Case {
        float distance, fade;
        bool hidden;
    };
    const Case cases[] = {{64.0f, 1.0f, true}, {40.0f, 1.0f, true}, {320.0f, 0.5f, false}, {576.0f, 0.0f, false},
                          {900.0f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        s_target.flags = 0;
        g_camera.mode = CAMERA_MODE_LOOK;
        g_camera.distance = g_camera.lookDistance = g_camera.savedDistance = c.distance;
        CAMERA_LookModeUpdate(&g_camera);
        EXPECT_FLOAT_EQ(s_target.fade, c.fade);
        EXPECT_EQ((s_target.flags & INSTANCE_FLAG_HIDDEN) != 0, c.hidden);
    }
    // Leaving the view gives the player back.
    CAMERA_EnterLookMode(&g_camera);
    g_camera.distance = 0.0f;
    CAMERA_LookModeUpdate(&g_camera);
    ASSERT_NE(s_target.flags & INSTANCE_FLAG_HIDDEN, 0u);
    CAMERA_EndOverrideMode(&g_camera);
    EXPECT_EQ(s_target.flags & INSTANCE_FLAG_HIDDEN, 0u);
    EXPECT_EQ(s_target.fade, 0.0f);
}

// The look view turns slowest at the saved distance and fastest at the
// head: the approach's limit, applied at twice the frame factor.
TEST_F(PlayerViewsTest, TheLookViewTurnsFasterCloseIn) {
    struct Case {
        float distance, limit;
    };
    const Case cases[] = {{500.0f, 0.009203885f}, {0.0f, kPi / 32.0f}, {250.0f, kPi / 64.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        g_camera.mode = CAMERA_MODE_LOOK;
        g_camera.savedDistance = 500.0f;
        g_camera.flags &= ~kCameraCutFlags;
        g_camera.distance = g_camera.lookDistance = g_camera.targetDistance = c.distance;
        s_target.rotation = Vector(0.0f, 0.0f, 0.0f);
        // Facing away from the view: the goal is the look yaw turned by π.
        g_camera.angles = Vector(0.0f, 0.0f, kPi);
        g_camera.lookAngles = Vector(0.0f, 0.0f, kPi / 2.0f);
        g_camera.lookYawVelocity = g_camera.lookPitchVelocity = 0.0f;
        CAMERA_LookModeUpdate(&g_camera);
        EXPECT_NEAR(CAMERA_AngleDifference(g_camera.angles.z, kPi), 2.0f * c.limit, 1e-5f);
    }
}

// Without a blend the aim view's eye is at its goal at once: the aim point
// plus the offset turned by the look angles (half a turn: x and y negated).
TEST_F(PlayerViewsTest, AnAimViewWithoutBlendIsAtItsGoal) {
    s_target.position = Vector(100.0f, 200.0f, 0.0f);
    s_player.camera.aim.offset = Vector(50.0f, 200.0f, 30.0f);
    s_player.camera.aim.pointHeight = 150.0f;
    s_player.camera.aim.lookDistance = 1000.0f;
    s_player.camera.aim.blendTime = 0;
    CAMERA_EnterAimMode(&g_camera, &s_target);
    ASSERT_EQ(g_camera.mode, CAMERA_MODE_AIM);
    EXPECT_NEAR(g_camera.lookAngles.z, kPi, 1e-5f);
    EXPECT_NEAR(g_camera.targetDistance, std::sqrt(50.0f * 50.0f + 200.0f * 200.0f + 30.0f * 30.0f), 1e-3f);
    CAMERA_AimModeUpdate(&g_camera);
    EXPECT_NEAR(g_camera.position.x, 100.0f - 50.0f, 1e-3f);
    EXPECT_NEAR(g_camera.position.y, 200.0f - 200.0f, 1e-3f);
    EXPECT_NEAR(g_camera.position.z, 150.0f + 30.0f, 1e-3f);
    // The view looks along the aim, from the eye toward +y: the view yaw 0,
    // half a turn from the look angles' yaw.
    EXPECT_NEAR(g_camera.distance, Distance(g_camera.focus, g_camera.position), 1e-3f);
    EXPECT_NEAR(CAMERA_AngleDifference(g_camera.rotation.z, 0.0f), 0.0f, 0.05f);
    // With a blend of 10 frames, the first frame moves part of the way only.
    CAMERA_EndOverrideMode(&g_camera);
    s_player.camera.aim.blendTime = 10;
    s_player.camera.aim.ease[0] = 1.0f / 3.0f;
    s_player.camera.aim.ease[1] = 2.0f / 3.0f;  // a straight line in t
    g_camera.position = Vector(0.0f, -2000.0f, 500.0f);
    g_camera.rotation.z = 0.0f;  // the look angles start half a turn from it
    CAMERA_EnterAimMode(&g_camera, &s_target);
    CAMERA_AimModeUpdate(&g_camera);
    // One frame of ten: a tenth of the way from the old eye.
    EXPECT_NEAR(g_camera.position.x, 0.0f + (50.0f - 0.0f) * 0.1f, 1e-2f);
    EXPECT_NEAR(g_camera.position.y, -2000.0f + (0.0f + 2000.0f) * 0.1f, 1e-2f);
}

// The aim input takes the larger of the two sticks on each axis, scaled by
// game variables 14 and 15, and keeps the pitch within the limits.
TEST_F(PlayerViewsTest, TheAimInputAxes) {
    PlayerAimCamera& aim = s_player.camera.aim;
    aim.yawSpeed = 2.0f;
    aim.pitchSpeed = 3.0f;
    aim.pitchLimits[0] = -10.0f;
    aim.pitchLimits[1] = 10.0f;
    GAMEVAR_Set(15, -1.0f, false);
    g_cameraPad.rightX = 0.5f;
    g_cameraPad.leftX = -0.8f;
    g_cameraPad.rightY = 0.2f;
    g_cameraPad.leftY = 0.1f;
    g_camera.lookAngles = Vector(0.0f, 0.0f, 1.0f);
    CAMERA_AimInput(&g_camera, &s_target);
    EXPECT_NEAR(g_camera.lookAngles.z, 1.0f + 1.6f * kDeg, 1e-5f);
    EXPECT_NEAR(g_camera.lookAngles.x, -0.6f * kDeg, 1e-5f);
    // Held against the lower limit.
    for (int i = 0; i < 100; ++i) CAMERA_AimInput(&g_camera, &s_target);
    EXPECT_NEAR(g_camera.lookAngles.x, -10.0f * kDeg, 1e-5f);
    // Locked input moves nothing.
    g_camera.lockInput = 1;
    const Vector before = g_camera.lookAngles;
    CAMERA_AimInput(&g_camera, &s_target);
    EXPECT_EQ(g_camera.lookAngles.z, before.z);
}

// The assist pulls toward a candidate inside the windows, only while the
// player aims (30) or holds (44), and only once it is the locked one.
TEST_F(PlayerViewsTest, TheAimAssistWorksOnlyWhileAiming) {
    static Instance candidate;
    candidate = Instance{};
    candidate.serial = 1;
    candidate.queryHandler = [](Instance*, uint32_t code) -> uint64_t { return code == 29 ? 1 : 0; };
    g_camera.position = Vector(0.0f, 0.0f, 0.0f);
    // Straight along the look (yaw π looks toward +y) but 0.1 to the side.
    const float off = 0.1f;
    candidate.position = Vector(-1000.0f * std::sin(off), 1000.0f * std::cos(off), 0.0f);
    // A candidate of category 1 (with no configuration it waits in the
    // overflow list, which the candidate list includes).
    g_playerTargets = PLAYER_CreateTargetLists();
    ASSERT_NE(g_playerTargets, nullptr);
    g_playerTargets->categories[1]->AddCandidate(&candidate, 0x2, -1);
    PlayerAimAssist& assist = s_player.camera.assist;
    assist.yawInner = 0.05f;
    assist.yawOuter = 0.3f;
    assist.pitchInner = 0.05f;
    assist.pitchOuter = 0.3f;
    assist.yawCurve = assist.pitchCurve = 2.0f;
    for (int32_t state : {0, 31, 43}) {
        s_machine->SetBase(state);
        Vector look(0.0f, 0.0f, kPi);
        CAMERA_AimAssist(&look);
        CAMERA_AimAssist(&look);
        EXPECT_EQ(look.z, kPi) << state;
        EXPECT_EQ(assist.lock, nullptr);
    }
    s_machine->SetBase(30);
    Vector look(0.0f, 0.0f, kPi);
    CAMERA_AimAssist(&look);
    EXPECT_EQ(assist.lock, &candidate);
    EXPECT_EQ(look.z, kPi);  // the first frame only locks
    CAMERA_AimAssist(&look);
    // g = (0.1 - 0.05) / 0.25 = 0.2; weight 1 - 1 / (2 + 0.2 x (1 - 2)) = 4/9.
    const float yaw = CAMERA_AngleDifference(look.z, kPi);
    EXPECT_NEAR(yaw, off * (1.0f - 1.0f / 1.8f), 1e-3f);
    PLAYER_DestroyTargetLists(g_playerTargets);
}

}  // namespace

// The follow camera on a scripted target, and the view and frustum.
#include "tests/camera/camera_test_kit.h"

#include "camera/camera_options.h"
#include "core/math/projection.h"
#include "player/player.h"
#include "tests/player/player_machine_stub.h"

namespace {

using namespace camtest;

class FollowTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        s_target.rotation.z = 0.0f;  // faces -y; behind it is +y
        CameraSettings base = CAMKIT_SteadyFollow();
        base.pitch = 20;
        Follow(base);
        // The level start turns the camera behind the player.
        CAMERA_SetYawEverywhere(&g_camera, kPi);
        Settle();
    }
    // A few frames of a still target: the camera comes to rest.
    void Settle() {
        g_camera.flags |= CAMERA_FLAG_CUT;
        for (int i = 0; i < 90; ++i) Frame();
    }
    static void Frame() {
        CAMERA_Update(&g_camera);
        CAMERA_RebuildView(&g_camera);
    }
    static void Walk(const Vector& step, int frames) {
        for (int i = 0; i < frames; ++i) {
            s_target.position.x += step.x;
            s_target.position.y += step.y;
            Frame();
        }
    }
};

TEST_F(FollowTest, TheEyeRestsBehindAtTheCurvesDistance) {
    EXPECT_NEAR(Distance(g_camera.position, g_camera.focus), 1800.0f, 1.0f);
    EXPECT_NEAR(CAMERA_AngleDifference(g_camera.angles.z, kPi), 0.0f, 1e-3f);
    EXPECT_GT(g_camera.position.y, 1600.0f);
    // The base record's 20 degrees, as 4096ths of a turn (227), look down.
    const float pitch = -227.0f * 360.0f / 4096.0f * kDeg;
    EXPECT_NEAR(g_camera.rotation.x, pitch, 1e-3f);
    EXPECT_NEAR(g_camera.position.z - g_camera.focus.z, -1800.0f * std::sin(pitch), 1.0f);
    // Walking away along its facing keeps the camera behind, at the
    // distance.
    Walk(Vector(0.0f, -10.0f, 0.0f), 60);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_NEAR(CAMERA_AngleDifference(g_camera.angles.z, kPi), 0.0f, 1e-3f);
    EXPECT_NEAR(Distance(g_camera.position, g_camera.focus), 1800.0f, 1.0f);
    EXPECT_NEAR(g_camera.focus.y, -600.0f, 1.0f);
    EXPECT_NEAR(g_camera.rotation.x, pitch, 1e-3f);
}

// The automatic yaw follows a target that crosses the view, not one that
// walks straight away; the follow delay weakens it.
TEST_F(FollowTest, TheAutomaticYawFollowsWhatCrossesTheView) {
    // Gains by the direction of motion off the view's forward direction:
    // from the kit's general block (away below 20 degrees: none; 90: all of
    // it with the boost of 0.5; toward the camera within 20: none) and the
    // record's strength of 1.
    struct Case {
        float degrees, gain;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{10.0f, 0.0f}, Case{90.0f, 1.5f}, Case{-90.0f, 1.5f},
                          Case{180.0f, 0.0f}, Case{135.0f, 1.0f},
                          // between 40 and 20 degrees toward the camera the gain falls to
                          // nothing: (cos 20 - cos 30) / (cos 20 - cos 40)
                          Case{150.0f, 0.4242327f}}) {
        Camera camera = g_camera;
        camera.angles.z = 0.0f;  // looking along +y
        camera.distance = 1800.0f;
        camera.targetPreviousPosition = Vector(0.0f, 0.0f, 0.0f);
        camera.targetPosition = Vector(-std::sin(c.degrees * kDeg), std::cos(c.degrees * kDeg), 0.0f);
        float gain, step;
        CAMERA_FollowGain(&camera, &gain, &step);
        EXPECT_NEAR(gain, c.gain, 1e-4f) << c.degrees;
    }
    // One frame of crossing; the delay at its full length stops it, at half
    // its length halves it.
    const Camera rested = g_camera;
    const CameraModuleState module = g_cameraModule;
    const Vector where = s_target.position;
    auto turn = [&](float delay) {
        g_camera = rested;
        g_cameraModule = module;
        s_target.position = where;
        g_camera.followDelay = delay;
        s_target.position.x += 30.0f;
        CAMERA_Update(&g_camera);
        return CAMERA_AngleDifference(g_camera.targetAngles.z, rested.targetAngles.z);
    };
    const float full = turn(0.0f);
    EXPECT_GT(std::fabs(full), 1e-4f);
    const float length = GENERAL_GetCameraBlock().followDelay;
    EXPECT_EQ(turn(length), 0.0f);
    EXPECT_NEAR(turn(length / 2.0f), full / 2.0f, std::fabs(full) * 0.02f);
    g_camera = rested;
    g_cameraModule = module;
    s_target.position = where;
    // Straight away: no turn.
    s_target.position.y -= 30.0f;
    CAMERA_Update(&g_camera);
    EXPECT_NEAR(CAMERA_AngleDifference(g_camera.targetAngles.z, rested.targetAngles.z), 0.0f, 1e-6f);
}

// The focus leads a target that moves sideways faster than 6 per frame.
TEST_F(FollowTest, ASideSpeedOfSixLeadsNothing) {
    const Camera rested = g_camera;
    const CameraModuleState module = g_cameraModule;
    const Vector where = s_target.position;
    struct Case {
        float side;
        bool leads;
    };
    for (const Case& c : {Case{6.0f, false}, Case{-6.0f, false}, Case{7.0f, true}, Case{-7.0f, true}}) {
        g_camera = rested;
        g_cameraModule = module;
        s_target.position = where;
        s_target.position.x += -c.side;  // the view's sideways axis is -x at yaw pi
        CAMERA_Update(&g_camera);
        EXPECT_EQ(g_cameraModule.lead != 0.0f, c.leads) << c.side;
    }
}

// Close to the focus the view looks up by at most 10 degrees.
TEST_F(FollowTest, CloseUpThePitchIsLimited) {
    CameraSettings close = CAMKIT_SteadyFollow();
    close.pitch = -40;  // looking up from below
    close.pitchMin = -60;
    for (auto& point : close.curve) point.distance = 100;
    close.curve[3].pitch = -60;
    Load(760, close);
    CAMERA_SetBaseSettingsById(760, nullptr, 1);
    Settle();
    EXPECT_NEAR(g_camera.distance, 100.0f, 1.0f);
    EXPECT_LE(g_camera.rotation.x, 10.0f * kDeg + 1e-5f);
    // Far away the same settings look up the whole way.
    for (auto& point : close.curve) point.distance = 1800;
    Load(761, close);
    CAMERA_SetBaseSettingsById(761, nullptr, 1);
    Settle();
    EXPECT_NEAR(g_camera.rotation.x, 40.0f * kDeg, 0.5f * kDeg);
}

// An unset (-999) curve pitch stands at its place's default: 22.5 degrees
// for the second point.
TEST_F(FollowTest, AnUnsetSecondCurvePitchIs22Point5) {
    CameraSettings curve = CAMKIT_SteadyFollow();
    curve.pitch = 18;
    const int16_t distances[4] = {1000, 2000, 3000, 4000};
    for (int i = 0; i < 4; ++i) curve.curve[i].distance = distances[i];
    curve.curve[1].pitch = -999;
    Load(770, curve);
    CAMERA_SetBaseSettingsById(770, nullptr, 1);
    Settle();
    // 18 degrees as 4096ths of a turn: 204 (17.93 degrees).
    const float x = 204.0f * 360.0f / 4096.0f;
    EXPECT_NEAR(g_camera.requestedDistance, 3000.0f - 1000.0f * x / 22.5f, 0.5f);
    // Neighbours at the same pitch answer the upper point's value.
    const float points[6][2] = {{50, 1}, {45, 2}, {22.5f, 3}, {22.5f, 4}, {0, 5}, {-10, 6}};
    EXPECT_EQ(CAMERA_EvaluateCurve(points, 22.5f), 3.0f);
    EXPECT_EQ(CAMERA_EvaluateCurve(points, 60.0f), 1.0f);
    EXPECT_EQ(CAMERA_EvaluateCurve(points, -20.0f), 6.0f);
    EXPECT_NEAR(CAMERA_EvaluateCurve(points, 11.25f), 4.5f, 1e-5f);
}

// --- View and frustum ------------------------------------------------------------------

class FrustumTest : public CameraTest {
protected:
    // Level, looking along +y from `eye`.
    void Look(const Vector& eye, float yaw = 0.0f) {
        g_camera.position = g_camera.viewPoint = eye;
        g_camera.rotation = Vector(0.0f, 0.0f, yaw);
        CAMERA_ApplyProjection(&g_camera, 512.0f);
    }
    static Vector A(const Vector& p) {
        Vector out;
        g_camera.frustumA.MulPoint(&out, p);
        return out;
    }
    static Vector B(const Vector& p) {
        Vector out;
        g_camera.frustumB.MulPoint(&out, p);
        return out;
    }
};

TEST_F(FrustumTest, ScaleFollowsTheScreen) {
    struct Case {
        bool wide, is1610;
        float scaleX;
    };
    for (const Case& c :
         {Case{false, false, 1.0f}, Case{false, true, 1.0f}, Case{true, false, 0.75f}, Case{true, true, 0.8333333f}}) {
        GFX_SetWidescreenMode(c.wide);
        GFX_SetWidescreen1610(c.is1610);
        CAMERA_SetProjectionTarget(&g_camera, 700.0f, 5.0f);
        CAMERA_SetProjectionDistance(&g_camera, 512.0f);
        EXPECT_FLOAT_EQ(g_camera.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(g_camera.scaleY, 1.0f);
        EXPECT_EQ(g_camera.projectionRate, 0.0f);  // the ramp stops
        EXPECT_EQ(g_camera.projectionTarget, 512.0f);
        EXPECT_EQ(MATH_GetProjectionDistance(), 512.0f);
    }
    GFX_SetWidescreenMode(false);
    GFX_SetWidescreen1610(false);
}

TEST_F(FrustumTest, APointStraightAhead) {
    const Vector eye(10.0f, 20.0f, 30.0f);
    Look(eye);
    const Vector p = A(Vector(10.0f, 120.0f, 30.0f));
    const Vector q = B(Vector(10.0f, 120.0f, 30.0f));
    EXPECT_NEAR(p.x, 100.0f, 1e-3f);
    // Opposite planes: top (A.y) and bottom (B.y), left (A.z) and right (B.x).
    EXPECT_NEAR(p.y, q.y, 1e-3f);
    EXPECT_NEAR(p.z, q.x, 1e-3f);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_GT(p.z, 0.0f);
}

// A point that projects onto an edge of the view lies on that side plane.
TEST_F(FrustumTest, EdgesOfTheViewAreTheSidePlanes) {
    for (float yaw : {0.0f, 0.7f, 3.0f}) {
        Look(Vector(-200.0f, 300.0f, 50.0f), yaw);
        g_camera.rotation.x = 0.2f;
        CAMERA_ApplyProjection(&g_camera, 512.0f);
        MATH_SetCurrentMatrix(g_camera.worldToScreen);
        // Points in the view at depth 700 whose projection is each edge:
        // view x = (sx - 256) z / d, view y = (sy - 224) z / d on 448 lines.
        struct Edge {
            float sx, sy;
            float (*distance)(const Vector&);
        };
        const Edge edges[] = {
            {0.0f, 100.0f, [](const Vector& p) { return A(p).z; }},
            {512.0f, 300.0f, [](const Vector& p) { return B(p).x; }},
            {200.0f, 0.0f, [](const Vector& p) { return A(p).y; }},
            {400.0f, 448.0f, [](const Vector& p) { return B(p).y; }},
        };
        for (const Edge& e : edges) {
            const float z = 700.0f;
            const Vector view((e.sx - 256.0f) * z / 512.0f, (e.sy - 224.0f) * z / 512.0f * (384.0f / 448.0f), z);
            Vector world;
            g_camera.viewToWorld.MulPoint(&world, view);
            Vector screen;
            ASSERT_TRUE(MATH_ProjectToScreen(world, &screen));
            EXPECT_NEAR(screen.x, e.sx, 0.05f);
            EXPECT_NEAR(screen.y, e.sy, 0.05f);
            EXPECT_NEAR(e.distance(world), 0.0f, 0.05f) << yaw << " " << e.sx << " " << e.sy;
        }
    }
}

TEST_F(FrustumTest, SpheresInAndOut) {
    Look(Vector(0.0f, 0.0f, 0.0f));
    struct Case {
        const char* what;
        Vector centre;
        float radius;
        bool in;
    };
    // Side planes 26.565 degrees off the axis at depth 1000: the edge is at
    // x = 500; a sphere of radius r still reaches in up to 500 + r / cos.
    const float reach = 500.0f + 100.0f / std::cos(26.565051f * kDeg);
    const Case cases[] = {
        {"ahead", {0, 1000, 0}, 1, true},
        {"behind", {0, -200, 0}, 100, false},
        {"behind, touching", {0, -99, 0}, 100, true},
        {"just inside the right", {reach - 1.0f, 1000, 0}, 100, true},
        {"just outside the right", {reach + 1.0f, 1000, 0}, 100, false},
        {"just outside the left", {-reach - 1.0f, 1000, 0}, 100, false},
        {"below", {0, 1000, -600}, 100, false},
        {"beyond the far distance", {0, 12101, 0}, 100, false},
        {"reaching in from the far distance", {0, 12099, 0}, 100, true},
    };
    for (const Case& c : cases) EXPECT_EQ(CAMERA_SphereInFrustum(c.centre, c.radius, &g_camera), c.in) << c.what;
}

TEST_F(FrustumTest, RelocatingAndTheFreeCamera) {
    Look(Vector(5.0f, 6.0f, 7.0f));
    g_camera.focus = Vector(1.0f, 1.0f, 1.0f);
    g_camera.mode = CAMERA_MODE_PATH;
    CAMERA_Relocate(&g_camera, Vector(100.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(g_camera.position.x, 5.0f);
    CAMERA_Relocate(&g_camera, Vector(100.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(g_camera.position.x, 105.0f);
    EXPECT_EQ(g_camera.focus.x, 101.0f);
    // The frustum moved with it: a point ahead of the new eye is 100 in.
    EXPECT_NEAR(A(Vector(105.0f, 106.0f, 7.0f)).x, 100.0f, 1e-3f);
    g_camera.mode = CAMERA_MODE_FOLLOW;
    CAMERA_Relocate(&g_camera, Vector(0.0f, 0.0f, 10.0f), 0);
    EXPECT_EQ(g_camera.position.z, 17.0f);

    // With the free camera in use the game camera's eye is parked.
    g_camera.freePosition = Vector(-50.0f, 0.0f, 0.0f);
    g_gameTracker.gameFlags = 0x80000;
    CAMERA_BuildViewMatrices(&g_camera);
    g_gameTracker.gameFlags = 0;
    EXPECT_EQ(g_camera.savedPosition.x, 105.0f);
    EXPECT_EQ(g_camera.position.x, -50.0f);
}

}  // namespace

namespace {

using namespace camtest;

// The second yaw goal turns the wanted yaw at most twice π/8 a frame and is
// dropped once reached; while it runs the user counts as turning.
TEST_F(FollowTest, TheSecondYawGoalIsReachedAndDropped) {
    g_camera.centreGoal = -1000.0f;
    g_camera.secondYawGoal = CAMERA_WrapAngle(g_camera.angles.z + 1.2f);
    float before = g_camera.wantedYaw = g_camera.angles.z;
    int frames = 0;
    while (g_camera.secondYawGoal != -1000.0f && frames < 200) {
        CAMERA_FollowTarget(&g_camera, &s_target);
        EXPECT_EQ(g_camera.turnWord, 1);
        EXPECT_LE(std::fabs(CAMERA_AngleDifference(g_camera.wantedYaw, before)), 2.0f * kPi / 8.0f + 1e-5f);
        EXPECT_EQ(g_camera.targetAngles.z, g_camera.wantedYaw);
        before = g_camera.wantedYaw;
        ++frames;
    }
    EXPECT_LT(frames, 200);
    EXPECT_LT(CAMERA_AngleSpan(g_camera.wantedYaw, CAMERA_WrapAngle(kPi + 1.2f)), kPi / 256.0f);
}

// A long hold starts the free turn: its first frame turns by π/128 without
// the stick, later frames by π/128 times the stick; letting go ends it.
TEST_F(FollowTest, ALongHoldTurnsFreely) {
    g_cameraFreeTurnOption = true;
    g_camera.playerFlags = 2;
    g_camera.flags |= CAMERA_FLAG_OVERRIDE_ENDED;
    g_camera.holdWords[0] = 1;
    for (int i = 0; i < 15; ++i) CAMERA_FollowTarget(&g_camera, &s_target);
    ASSERT_NE(g_gameTracker.gameFlags & 0x1000, 0u);
    float yaw = g_camera.angles.z;
    CAMERA_FollowTarget(&g_camera, &s_target);
    EXPECT_NEAR(CAMERA_AngleDifference(g_camera.angles.z, yaw), kPi / 128.0f, 1e-5f);
    yaw = g_camera.angles.z;
    g_cameraPad.rightX = -1.0f;
    CAMERA_FollowTarget(&g_camera, &s_target);
    EXPECT_NEAR(CAMERA_AngleDifference(g_camera.angles.z, yaw), -kPi / 128.0f, 1e-5f);
    g_cameraPad.rightX = 0.0f;
    yaw = g_camera.angles.z;
    CAMERA_FollowTarget(&g_camera, &s_target);
    EXPECT_NEAR(CAMERA_AngleDifference(g_camera.angles.z, yaw), 0.0f, 1e-6f);
    g_camera.holdWords[0] = 0;
    CAMERA_FollowTarget(&g_camera, &s_target);
    EXPECT_EQ(g_gameTracker.gameFlags & 0x1000, 0u);
    g_cameraFreeTurnOption = false;
}

// The player aims at a weapon target: the camera sees her player flag 0x80.
struct AimingPlayer {
    PlayerData player{};
    PlayerMachineStub machine;
    Instance weapon{};
    AimingPlayer() {
        player.controlFlags = PLAYERCTRL_CLIMB;
        player.camera.weaponTarget = &weapon;
        gPlayer = &player;
        machine.SetBase(0);
    }
    ~AimingPlayer() { gPlayer = nullptr; }
};

// Aiming at a weapon target far away turns the view to look past the
// target at it; one close by leaves the yaw.
TEST_F(FollowTest, AimingTurnsTheViewTowardTheWeaponTarget) {
    AimingPlayer aiming;
    Instance& weapon = aiming.weapon;
    weapon.position = Vector(200.0f, 100.0f, 0.0f);  // 224 away: too close to turn for
    const float still = g_camera.angles.z;
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_NEAR(CAMERA_AngleDifference(g_camera.angles.z, still), 0.0f, 1e-3f);
    weapon.position = Vector(3000.0f, 0.0f, 0.0f);
    for (int i = 0; i < 200; ++i) Frame();
    // The view's forward direction along the ground points at the target.
    const float yaw = g_camera.rotation.z - g_camera.yawTilt;
    const Vector forward(-std::sin(yaw), std::cos(yaw), 0.0f);
    EXPECT_GT(forward.x, std::cos(2.0f * kDeg));
}

// Aiming with a weapon target keeps its aim point between two lines of the
// screen: low on the screen the pitch tips down, in the band it settles.
TEST_F(FollowTest, TheAimPointIsKeptOnTheScreen) {
    AimingPlayer aiming;
    PlayerCameraData& player = aiming.player.camera;
    // Far below the view: well under the bottom line.
    player.aim.point = Vector(0.0f, -600.0f, -3000.0f);
    Vector screen;
    MATH_SetCurrentMatrix(g_camera.worldToScreen);
    MATH_ProjectToScreen(player.aim.point, &screen);
    ASSERT_GT(screen.y, 0.78f * 448.0f);
    g_cameraModule.aimPitch = 0.0f;
    Frame();
    EXPECT_LT(g_cameraModule.aimPitch, 0.0f);
    EXPECT_GE(g_cameraModule.aimPitch, -3.0f * kDeg - 1e-6f);
    EXPECT_EQ(g_camera.pitchOffset, 0.0f);
    EXPECT_EQ(g_camera.targetDistance, 600.0f);  // the kit's aiming distance
    // Never below 45 degrees down.
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_GE(g_cameraModule.aimPitch, -45.0f * kDeg - 1e-5f);
}

}  // namespace

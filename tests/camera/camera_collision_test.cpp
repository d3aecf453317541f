// The camera's probes against walls built as unit collision meshes.
#include "tests/camera/camera_test_kit.h"

#include <memory>

#include "camera/camera_collision.h"
#include "camera/camera_player_views.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "player/player.h"
#include "tests/physics/mesh_test_kit.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace {

using namespace camtest;

constexpr int32_t kUnitId = 77;

class CollisionTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        PHYS_CreateGameWorld();
        // The target's unit is loaded: the probes run only then.
        m_slot = &g_streamUnits[kStreamUnitCount - 1];
        m_saved = *m_slot;
        *m_slot = StreamUnit{};
        m_slot->unitId = kUnitId;
        m_slot->state = UNITSTATE_LOADED;
        m_slot->data = &m_data;
        s_target.unitId = kUnitId;
        g_cameraCollisionOff = false;
    }
    void TearDown() override {
        m_walls.clear();
        PHYS_DestroyGameWorld();
        *m_slot = m_saved;
        s_target.unitId = 0;
        g_cameraCollisionOff = false;
        CameraTest::TearDown();
    }

    // A wall seen from both sides: the quad a, b, c, d.
    void Wall(MeshKitPoint a, MeshKitPoint b, MeshKitPoint c, MeshKitPoint d) {
        CollisionMeshDesc desc;
        KIT_AddQuadFaces(&desc, a, b, c, d);
        KIT_AddQuadFaces(&desc, d, c, b, a);
        m_walls.push_back(std::make_unique<KitMesh>(desc, true));
        m_walls.back()->group->physicsLink = m_walls.back()->mesh;
        std::vector<CollisionMesh*> meshes;
        for (auto& w : m_walls) meshes.push_back(w->mesh);
        PHYS_SetMeshList(g_gameWorld, 0, meshes.data(), int32_t(meshes.size()));
    }
    // The plane y = at, wide and tall.
    void WallAcrossY(float at) { Wall({-5000, at, -5000}, {5000, at, -5000}, {5000, at, 5000}, {-5000, at, 5000}); }
    // The plane x = at.
    void WallAcrossX(float at) { Wall({at, -5000, -5000}, {at, 5000, -5000}, {at, 5000, 5000}, {at, -5000, 5000}); }

    StreamUnit* m_slot = nullptr;
    StreamUnit m_saved{};
    StreamUnitData m_data{};
    std::vector<std::unique_ptr<KitMesh>> m_walls;
};

// A probe that hits d units past its start gives d - 100, but never less
// than the floor of the player's state or the mode, and never more than d:
// the floor may not put the eye past the wall.
TEST_F(CollisionTest, AHitsDistanceHasItsFloor) {
    CAMERA_SetTarget(&g_camera, &s_target);
    struct Case {
        float hitAt;
        uint32_t playerFlags;
        int16_t mode;
        float distance;
    };
    const Case cases[] = {
        {260.0f, 0, 0, 160.0f},           // plain
        {260.0f, 0x400, 0, 250.0f},       // low focus
        {600.0f, 0x400, 0, 500.0f},       // above the floor
        {150.0f, 0, 0, 150.0f},           // the plain floor
        {150.0f, 0, 13, 100.0f},          // aiming
        {150.0f, 0x400000, 0, 110.0f},    // the stick turns the view offsets
        {100.0f, 0, 0, 100.0f},           // the wall nearer than the floor
        {200.0f, 0x400, 0, 200.0f},       // nearer than the low focus's floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hitAt + c.playerFlags + c.mode);
        PHYS_DestroyGameWorld();
        PHYS_CreateGameWorld();
        m_walls.clear();
        // The probe starts 32 along its line from the focus side at y = 0.
        WallAcrossY(-(32.0f + c.hitAt));
        g_camera.playerFlags = c.playerFlags;
        g_camera.mode = c.mode;
        CameraProbe probe{};
        probe.start = Vector(0.0f, 0.0f, 100.0f);
        probe.end = Vector(0.0f, -2000.0f, 100.0f);
        probe.mask = 1;
        int32_t hard = 0;
        EXPECT_EQ(CAMERA_RunProbes(&g_camera, &probe, 0, &hard), 1);
        EXPECT_EQ(hard, 0);
        EXPECT_EQ(probe.nearest, 0);
        EXPECT_EQ(probe.hitMask, 1u);
        EXPECT_NEAR(probe.nearestDistance, c.distance, 0.01f);
        EXPECT_NEAR(probe.ends[0].y, -(32.0f + c.hitAt), 0.01f);
    }
}

// Without a collision the checks alternate between the probes below and
// above; a collision runs all four the next time.
TEST_F(CollisionTest, TheProbeMasksAlternateUntilAHit) {
    CAMERA_SetTarget(&g_camera, &s_target);
    g_camera.collisionState = 0;
    const Vector eye(0.0f, -1500.0f, 300.0f);
    CAMERA_CheckCollision(&g_camera, eye, 0);
    const uint32_t first = CAMERA_LastProbe().mask;
    CAMERA_CheckCollision(&g_camera, eye, 0);
    const uint32_t second = CAMERA_LastProbe().mask;
    EXPECT_TRUE((first == 22u && second == 14u) || (first == 14u && second == 22u)) << first << " " << second;
    WallAcrossY(-800.0f);
    EXPECT_NE(CAMERA_CheckCollision(&g_camera, eye, 0), 0);
    CAMERA_CheckCollision(&g_camera, eye, 0);
    EXPECT_EQ(CAMERA_LastProbe().mask, 30u);
    EXPECT_EQ(CAMERA_LastProbe().hitCount, 4);
}

// A box, sphere or capsule of an object does not pull the camera in.
TEST_F(CollisionTest, ABoxInTheWayIsNoCollision) {
    CAMERA_SetTarget(&g_camera, &s_target);
    CollisionGeometry* box = PHYS_CreateGeom(g_gameWorld);
    PHYS_SetGeomPosition(box, Vector(0.0f, -600.0f, 200.0f));
    PHYS_SetGeomBox(box, Vector(400.0f, 100.0f, 400.0f));
    PHYS_SetGeomClass(box, kClassProp);
    int32_t hard = 0;
    CameraProbe probe{};
    probe.start = Vector(0.0f, 0.0f, 200.0f);
    probe.end = Vector(0.0f, -1500.0f, 200.0f);
    probe.mask = 1;
    EXPECT_EQ(CAMERA_RunProbes(&g_camera, &probe, 0, &hard), 0);
    EXPECT_EQ(hard, 1);
    g_camera.limitedDistance = kCameraNoLimit;
    EXPECT_EQ(CAMERA_CheckCollision(&g_camera, Vector(0.0f, -1500.0f, 370.0f), 0), 0);
    EXPECT_EQ(g_camera.collisionState, 0);
}

// A wall on one side turns the wanted yaw away from it; with the
// collision-off flag it does not.
TEST_F(CollisionTest, ASideWallSteersUnlessCollisionIsOff) {
    CAMERA_SetTarget(&g_camera, &s_target);
    // The eye straight behind (-y); a wall just left of the eye line at
    // x = -60 meets the side probe on that side only.
    Wall({-60, -400, -5000}, {-60, -3000, -5000}, {-60, -3000, 5000}, {-60, -400, 5000});
    for (bool off : {false, true}) {
        SCOPED_TRACE(off);
        g_cameraCollisionOff = off;
        g_camera.angles = g_camera.targetAngles = Vector(0.0f, 0.0f, 0.0f);
        g_camera.wantedYaw = 0.0f;
        g_camera.collisionState = 1;  // all four probes
        g_camera.collisionCount = 5;
        g_camera.turnWord = 0;
        s_target.position = Vector(0.0f, 0.0f, 0.0f);
        g_camera.targetPosition = g_camera.targetPreviousPosition = s_target.position;
        g_camera.desiredFocus = Vector(0.0f, 0.0f, 170.0f);
        CAMERA_CheckCollision(&g_camera, Vector(0.0f, -1500.0f, 170.0f), 0);
        CAMERA_CheckCollision(&g_camera, Vector(0.0f, -1500.0f, 170.0f), 0);
        const CameraProbe& probe = CAMERA_LastProbe();
        EXPECT_NE(probe.hitMask & 0x6, 0u);
        const float turn = CAMERA_AngleDifference(g_camera.wantedYaw, 0.0f);
        if (off) {
            EXPECT_EQ(turn, 0.0f);
        } else {
            // Raising the yaw swings the eye toward +x, away from the wall.
            EXPECT_GT(turn, 0.0f);
            EXPECT_LE(turn, kPi / 32.0f + kPi / 512.0f + 1e-5f);
        }
    }
}

// Falling into a corner: the camera finds a yaw whose probes are clear.
TEST_F(CollisionTest, AFallingTargetFindsAFreeYawInACorner) {
    CAMERA_SetTarget(&g_camera, &s_target);
    // Walls behind and to the left of the target.
    WallAcrossY(-500.0f);
    WallAcrossX(-500.0f);
    g_camera.playerFlags = 0x10;
    g_camera.targetVerticalSpeed = -20.0f;
    g_camera.targetDistance = 1500.0f;
    g_camera.angles = g_camera.targetAngles = Vector(0.0f, 0.0f, 0.0f);
    g_camera.desiredFocus = Vector(0.0f, 0.0f, 100.0f);
    EXPECT_EQ(CAMERA_CheckCollision(&g_camera, Vector(0.0f, -1500.0f, 100.0f), 0), 0);
    EXPECT_EQ(g_camera.turnWord, 2);
    EXPECT_EQ(g_camera.wantedYaw, g_camera.angles.z);
    EXPECT_EQ(g_camera.targetAngles.z, g_camera.angles.z);
    // The eye at the found yaw is clear of both walls.
    Vector eye;
    CAMERA_OrbitPoint(&eye, g_camera.desiredFocus, g_camera.angles, 1500.0f);
    EXPECT_GT(eye.x, -500.0f);
    EXPECT_GT(eye.y, -500.0f);
    EXPECT_EQ(g_camera.limitedDistance, kCameraNoLimit);
}

// A wall between the aim view's focus and its eye: the eye stays on the
// line from the focus to where it wanted to be, at the allowed distance.
TEST_F(CollisionTest, TheAimViewStaysOnItsLineBeforeAWall) {
    static PlayerData s_player;
    s_player = PlayerData{};
    s_player.camera.aim.offset = Vector(60.0f, 400.0f, 100.0f);
    s_player.camera.aim.pointHeight = 150.0f;
    s_player.camera.aim.lookDistance = 2000.0f;
    gPlayer = &s_player;
    g_gameTracker.playerInstance = &s_target;
    WallAcrossY(-250.0f);
    CAMERA_SetTarget(&g_camera, &s_target);
    CAMERA_EnterAimMode(&g_camera, &s_target);
    CAMERA_AimModeUpdate(&g_camera);
    const Vector f = g_camera.desiredFocus, want = g_camera.desiredPosition, eye = g_camera.position;
    ASSERT_LT(want.y, -250.0f);
    EXPECT_GT(eye.y, -250.0f);
    EXPECT_NEAR(Distance(eye, f), g_camera.limitedDistance, 1e-2f);
    const Vector a(eye.x - f.x, eye.y - f.y, eye.z - f.z), b(want.x - f.x, want.y - f.y, want.z - f.z);
    EXPECT_NEAR(a.y * b.z - a.z * b.y, 0.0f, 5.0f);
    EXPECT_NEAR(a.z * b.x - a.x * b.z, 0.0f, 5.0f);
    EXPECT_NEAR(a.x * b.y - a.y * b.x, 0.0f, 5.0f);
    EXPECT_GT(a.x * b.x + a.y * b.y + a.z * b.z, 0.0f);
    gPlayer = nullptr;
    g_gameTracker.playerInstance = nullptr;
}

// A cut puts the eye at its distance at once: a wall that meets the probes
// on that frame holds the eye in front of it from that frame on, though a
// single collision otherwise waits a frame.
TEST_F(CollisionTest, OnACutAWallHoldsTheEyeFromTheFirstFrame) {
    Follow(CAMKIT_SteadyFollow());
    for (int frame = 0; frame < 10; ++frame) CAMERA_Update(&g_camera);
    // Nothing was in the way: the eye rests at the curve's 1800.
    ASSERT_NEAR(Distance(g_camera.position, g_camera.focus), 1800.0f, 1.0f);
    const float behind = g_camera.position.y > g_camera.focus.y ? 1.0f : -1.0f;
    WallAcrossY(behind * 600.0f);
    g_camera.cut = 1;
    CAMERA_Update(&g_camera);
    EXPECT_LT(behind * g_camera.position.y, 600.0f);
}

// The follow camera beside a wall: the target walks along it for 120
// frames and the eye never ends up on the wall's far side.
TEST_F(CollisionTest, AlongAWallTheEyeStaysOnTheTargetsSide) {
    WallAcrossX(250.0f);
    Follow(CAMKIT_SteadyFollow());
    // Turned 40 degrees: straight behind at the curve's distance the eye
    // would be well past the wall.
    CAMERA_SetYaw(&g_camera, int32_t(40.0f * 4096.0f / 360.0f));
    for (int frame = 0; frame < 120; ++frame) {
        s_target.position.y += 12.0f;
        CAMERA_Update(&g_camera);
        if (frame < 3) continue;
        ASSERT_LT(g_camera.position.x, 250.0f) << frame;
    }
}

}  // namespace

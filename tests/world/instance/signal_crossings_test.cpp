// Signal crossings: the segment an instance moved along this frame fires the
// signals of its own unit that it crossed from their front; the player also
// leaves those she crossed the other way; the camera finds the unit it looks
// into through a portal.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "physics/mesh_queries.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/camera/camera_kit.h"
#include "world/instance/signal_crossings.h"
#include "world/units/signals.h"

namespace {

using namespace worldtest;

constexpr uint32_t kMessageSignalCrossed = 0x4000006;

// Two triangles standing across the x axis at x, facing −x: crossed from
// their front when moving toward +x.
void Wall(UnitDesc* unit, float x, int32_t signal, float zLow = 50.0f, float zHigh = 400.0f) {
    const UnitPoint a{x, -100.0f, zLow}, b{x, -100.0f, zHigh}, c{x, 100.0f, zLow}, d{x, 100.0f, zHigh};
    unit->signalTriangles.push_back({a, b, c, signal});
    unit->signalTriangles.push_back({c, b, d, signal});
}

Matrix At(float x, float z) {
    Matrix m = MATH_IdentityMatrix;
    m.m[3][0] = x;
    m.m[3][2] = z;
    return m;
}

std::vector<std::pair<Instance*, uint32_t>> s_messages;

uint64_t Hear(Instance* instance, uint32_t code, uint32_t) {
    s_messages.push_back({instance, code});
    return 0;
}

// The mesh query the signal probes use: a face counts when crossed from its
// front, its start (fraction 0) and end (1) included; the probe itself drops
// the start.
TEST(SignalMeshQueryTest, ASegmentCrossesAFaceOnlyFromItsFront) {
    CollisionMeshDesc desc;
    desc.faces.push_back(MeshKitFace{{100, -10, 0}, {100, -10, 20}, {100, 10, 0}, 2});
    KitMesh face(desc);
    struct Case {
        float fromX, toX, y;
        uint32_t mask;
        int32_t hits;
        float fraction;
    };
    const Case cases[] = {
        {50, 150, -5, 255, 1, 0.5f}, {150, 50, -5, 255, 0, 0},   // the back does not count
        {50, 100, -5, 255, 1, 1.0f}, {100, 150, -5, 255, 1, 0},  // the end and the start
        {50, 50, -5, 255, 0, 0},     {50, 150, 15, 255, 0, 0},   // standing still; beside the face
        {50, 150, -5, 1, 0, 0},      {50, 150, -5, 2, 1, 0.5f},  // categories outside the mask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromX << " to " << c.toX << " at y " << c.y << " mask " << c.mask);
        MeshRayRecord found[8];
        ASSERT_EQ(COLL_RayMeshAll(face.mesh, found, 8, Vector(c.fromX, c.y, 5), Vector(c.toX, c.y, 5), c.mask), c.hits);
        if (c.hits) {
            EXPECT_EQ(found[0].face, &face.mesh->faces[0]);
            EXPECT_FLOAT_EQ(found[0].fraction, c.fraction);
        }
    }
}

// alpha (1) has signal 10 on a wall at x = 100 and a wall of no signal at
// x = 120; beta (2) has its signal 20 at the same place as alpha's.
class SignalCrossingsTest : public WorldTest {
public:
    void SetUp() override {
        UnitDesc alpha = Unit("alpha", 1), beta = Unit("beta", 2);
        alpha.signals = {Signal(10, kSignalSendsMessage4000006)};
        alpha.signals[0].cameraSettingsId = 501;
        // The unit's base camera settings, so that the stack takes pushes.
        alpha.settings = true;
        alpha.cameraSettingsId = 900;
        alpha.cameraSettingsValue = 1;
        alpha.extraSections = {CAMKIT_Section(900, CAMKIT_SteadyFollow()), CAMKIT_Section(501, CAMKIT_KeepAll())};
        Wall(&alpha, 100.0f, 0);
        Wall(&alpha, 120.0f, -1);
        beta.signals = {Signal(20, kSignalSendsMessage4000006)};
        Wall(&beta, 100.0f, 0);
        kit.units = {alpha, beta};
        Open();
        alphaData = LoadStart("alpha")->data;
        CAMERA_SetBaseSettingsById(900, alphaData->settings, 1);
        StreamUnit* betaSlot = STREAM_RequestUnit("beta");
        PumpUntilIdle();
        betaData = betaSlot->data;
        savedPlayer = g_gameTracker.playerInstance;
        s_messages.clear();
    }
    void TearDown() override {
        g_gameTracker.playerInstance = savedPlayer;
        CAMERA_ResetSettingsStack();
        for (Instance* i = g_instanceActiveList; i; i = i->next) i->parent = nullptr;
    }

    // An instance of the unit whose centre moved from x0 to x1 at height z.
    Instance* Mover(int32_t unitId, float x0, float x1, float z = 200.0f, ObjectData* object = nullptr) {
        Instance* instance = Bare(unitId, Vector(x1, 0, z), object);
        matrices.push_back({At(x0, z), At(x1, z)});
        instance->previousMatrices = &matrices.back()[0];
        instance->matrices = &matrices.back()[1];
        instance->messageHandler = Hear;
        instance->flags2 &= ~INSTANCE_FLAG2_NO_COLLISION_LISTS;  // a bare instance has no model to collide with
        return instance;
    }
    bool Fired(StreamUnitData* data) const { return data->signals[0].flags & kSignalFiredByPlayer; }
    size_t Heard(const Instance* instance) const {
        size_t n = 0;
        for (const auto& [who, code] : s_messages) n += who == instance && code == kMessageSignalCrossed;
        return n;
    }

    StreamUnitData* alphaData = nullptr;
    StreamUnitData* betaData = nullptr;
    Instance* savedPlayer = nullptr;
    // The movers' previous and current matrices; tests reserve room first,
    // so that the instances' pointers stay put.
    std::vector<std::array<Matrix, 2>> matrices;
};

TEST_F(SignalCrossingsTest, InstancesFireTheSignalsOfTheirOwnUnitTheyCrossedFromTheFront) {
    matrices.reserve(16);
    static ObjectData s_enemy, s_stillWhenSuspended;
    s_enemy = *BareObject();
    s_enemy.flags2 |= kObjectEnemy;
    s_stillWhenSuspended = *BareObject();
    s_stillWhenSuspended.flags2 |= 0x200000;
    struct Case {
        const char* name;
        int32_t unit;
        float x0, x1, z;
        ObjectData* object;
        uint32_t flags2;
        bool alpha, beta;
    };
    const Case cases[] = {
        {"standing still", 1, 100, 100, 200, nullptr, 0, false, false},
        {"forward in alpha: beta's wall is not its unit's", 1, 50, 150, 200, nullptr, 0, true, false},
        {"back through the wall", 1, 150, 50, 200, nullptr, 0, false, false},
        {"forward in beta", 2, 50, 150, 200, nullptr, 0, false, true},
        {"below the wall", 1, 50, 150, 0, nullptr, 0, false, false},
        {"an enemy's root below the wall is probed 100 higher", 1, 50, 150, 0, &s_enemy, 0, true, false},
        {"suspended", 1, 50, 150, 200, nullptr, INSTANCE_FLAG2_SUSPENDED, false, false},
        {"suspended, of an object that still crosses", 1, 50, 150, 200, &s_stillWhenSuspended, INSTANCE_FLAG2_SUSPENDED,
         true, false},
        {"post-move off", 1, 50, 150, 200, nullptr, INSTANCE_FLAG2_POST_MOVE_OFF, false, false},
        {"without collision lists", 1, 50, 150, 200, nullptr, INSTANCE_FLAG2_NO_COLLISION_LISTS, false, false},
        {"an enemy without collision lists", 1, 50, 150, 200, &s_enemy, INSTANCE_FLAG2_NO_COLLISION_LISTS, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_messages.clear();
        Instance* mover = Mover(c.unit, c.x0, c.x1, c.z, c.object);
        mover->flags2 |= c.flags2;
        INSTANCE_CheckSignalCrossings();
        EXPECT_EQ(Fired(alphaData), c.alpha);
        EXPECT_EQ(Fired(betaData), c.beta);
        EXPECT_EQ(Heard(mover), size_t(c.alpha || c.beta));
        EXPECT_EQ(g_cameraSettings.count, 0);  // only the player moves the camera
        INSTANCE_Remove(mover, 0, 1);
        SIGNAL_CountDownFired();
        SIGNAL_CountDownFired();
    }
    Instance* still = Mover(1, 50, 150);
    still->previousMatrices = nullptr;
    INSTANCE_CheckSignalCrossings();
    EXPECT_FALSE(Fired(alphaData));
}

// The player's probe runs 200 above her feet, forward to fire and backward
// along the same points to leave: her camera settings are pushed crossing
// in and popped crossing back.
TEST_F(SignalCrossingsTest, ThePlayerLeavesWhatSheCrossesBackAndSoDoesWhatCarriesHer) {
    matrices.reserve(4);
    Instance* player = Mover(1, 0, 0, 0);
    g_gameTracker.playerInstance = player;
    player->previousPosition = Vector(50, 0, 0);
    player->position = Vector(150, 0, 0);
    INSTANCE_CheckSignalCrossings();
    EXPECT_EQ(g_cameraSettings.count, 1);
    EXPECT_TRUE(Fired(alphaData));
    EXPECT_EQ(Heard(player), 1u);

    player->previousPosition = Vector(150, 0, 0);
    player->position = Vector(50, 0, 0);
    INSTANCE_CheckSignalCrossings();
    EXPECT_EQ(g_cameraSettings.count, 0);
    EXPECT_EQ(Heard(player), 1u);  // leaving fires nothing

    // The boat she stands on carries her back in and out again.
    player->previousPosition = player->position;
    Instance* boat = Mover(1, 50, 150);
    player->parent = boat;
    INSTANCE_CheckSignalCrossings();
    EXPECT_EQ(g_cameraSettings.count, 1);
    matrices.back() = {At(150, 200), At(50, 200)};
    INSTANCE_CheckSignalCrossings();
    EXPECT_EQ(g_cameraSettings.count, 0);
}

// home (1) looks through hand-over signals 13 (a portal back into home),
// 11 (to beta, 2) and 12 (to gamma, 3) at x = 50, 100 and 200, listed in
// that order in its mesh.
class PortalViewTest : public WorldTest {
public:
    void SetUp() override {
        UnitDesc home = Unit("home", 1), beta = Unit("beta", 2), gamma = Unit("gamma", 3);
        home.portals = {Portal("beta", 2, 11, 21, {100, 0, 0}), Portal("gamma", 3, 12, 31, {200, 0, 0}),
                        Portal("home", 1, 13, 13, {50, 0, 0})};
        home.signals = {Signal(11), Signal(12), Signal(13)};
        for (UnitSignalDesc& s : home.signals) s.handOver = 1;
        Wall(&home, 50.0f, 2);
        Wall(&home, 100.0f, 0);
        Wall(&home, 200.0f, 1);
        beta.portals = {Portal("home", 1, 21, 11, {100, 0, 0})};
        beta.signals = {Signal(21)};
        gamma.portals = {Portal("home", 1, 31, 12, {200, 0, 0})};
        gamma.signals = {Signal(31)};
        kit.units = {home, beta, gamma};
        Open();
        LoadStart("home");
        STREAM_RequestUnit("beta");
        STREAM_RequestUnit("gamma");
        PumpUntilIdle();
        savedCamera = g_camera;
    }
    void TearDown() override { g_camera = savedCamera; }

    Camera savedCamera{};
};

TEST_F(PortalViewTest, TheCamerasUnitIsTheFirstSeenThroughAPortalThatIsNotTheTargets) {
    static Matrix s_centre[1];
    s_centre[0] = At(0, 200);
    Instance* target = Bare(1, Vector(0, 0, 0));
    target->matrices = s_centre;
    g_camera.target = target;
    struct Case {
        float targetX, cameraX;
        int32_t unit;  // 0: none
    };
    const Case cases[] = {
        {0, 25, 0},     // no portal between them
        {0, 75, 1},     // one: even the target's own unit
        {0, 150, 2},    // home, then beta: the first that is not home
        {75, 250, 2},   // beta, then gamma: the first of them
        {250, 300, 0},  // beyond them all
    };
    for (const Case& c : cases) {
        s_centre[0] = At(c.targetX, 200);
        g_camera.position = Vector(c.cameraX, 0, 200);
        StreamUnit* seen = STREAM_FindUnitAcrossPortal(&g_camera);
        EXPECT_EQ(seen ? seen->unitId : 0, c.unit) << c.targetX << " to " << c.cameraX;
    }
    target->unitId = 9;  // a unit that is not loaded
    EXPECT_EQ(STREAM_FindUnitAcrossPortal(&g_camera), nullptr);
    target->unitId = 1;
    target->matrices = nullptr;  // nothing to look from
    EXPECT_EQ(STREAM_FindUnitAcrossPortal(&g_camera), nullptr);
    g_camera.target = nullptr;
    EXPECT_EQ(STREAM_FindUnitAcrossPortal(&g_camera), nullptr);
}

}  // namespace

// The obstacle table with the navigation mesh's real carving.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/jobs/ai_clock.h"
#include "ai/nav/nav_clients.h"
#include "ai/states/paths/obstacle_table.h"
#include "ai/states/paths/path_request.h"
#include "physics/collision_geometry.h"
#include "physics/rigid_body.h"
#include "tests/ai/nav/nav_fixture.h"
#include "world/instance/instance.h"
#include "world/markers/marker_format.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace {

int32_t Count(const std::string& text, const std::string& part) {
    int32_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Instances: an object that moves keeps its old hole; once it has rested for
// the rest time its hole follows it, once.

class InstanceObstacleTest : public ::testing::Test {
protected:
    std::vector<uint8_t> block;
    Instance instance{};
    RigidBody body{};
    CollisionGeometry box{};
    void SetUp() override {
        NAV_Init();
        PathPlanner::Init();
        AI_ResetClocks();
        NavKitMesh kit = NavGrid("agents", 5, 5, 400);
        kit.carveSize = 16384;
        block = NAVKIT_Write(kit);
        ASSERT_NE(NAV_GetMesh()->AddPiece(reinterpret_cast<NavMeshData*>(block.data())), nullptr);
        box.type = kGeomBox;
        box.shape = Vector(200, 200, 100);
        box.worldOrientation = Quaternion(0, 0, 0, 1);
        body.geometries = &box;
        instance.physicsBody = &body;
        Place(Vector(600, 1000, 50));
        instance.previousPosition = instance.position;
    }
    void TearDown() override {
        NAV_RemoveAgent(&instance);
        NAV_Shutdown();
    }
    void Place(const Vector& p) {
        instance.previousPosition = instance.position;
        instance.position = p;
        box.worldPosition = p;
    }
    // Whether the mesh has a hole at the point.
    bool Hole(float x, float y) {
        const Vector p(x, y, 0);
        const NavLocation at = NAV_FindNearestPolygon(p);
        const Vector c = NAV_GetMesh()->ClosestPointOnPolygon(p, at);
        return std::hypot(c.x - x, c.y - y) > 1.0f;
    }
    void Frame() {
        NAV_UpdateInstanceObstacle(&instance);
        AI_Clock.AddTicks(1);
    }
};

TEST_F(InstanceObstacleTest, AMovingObjectIsCarvedAgainOnlyAfterItRests) {
    Frame();
    EXPECT_TRUE(Hole(600, 1000));
    // Ten frames of motion towards x 1400; the hole stays where it was.
    for (int32_t i = 1; i <= 10; ++i) {
        Place(Vector(600.0f + 80.0f * float(i), 1000, 50));
        Frame();
        EXPECT_TRUE(Hole(600, 1000)) << i;
        EXPECT_FALSE(Hole(1400, 1000)) << i;
    }
    // At rest: fourteen ticks keep the old hole, the fifteenth moves it.
    for (int32_t i = 0; i < 15; ++i) {
        Place(Vector(1400, 1000, 50));
        EXPECT_TRUE(Hole(600, 1000)) << i;
        Frame();
    }
    Place(Vector(1400, 1000, 50));
    Frame();
    EXPECT_FALSE(Hole(600, 1000));
    EXPECT_TRUE(Hole(1400, 1000));
    NAV_RemoveAgent(&instance);
    EXPECT_FALSE(Hole(1400, 1000));
}

TEST(InstanceMotionTest, OneUnitAndOneDegreeAreNotMotion) {
    struct Case {
        Vector move, turn;
        bool moved;
    };
    const Case cases[] = {
        {{1.0f, 0, 0}, {0, 0, 0}, false},
        {{0, 0, 1.01f}, {0, 0, 0}, true},
        {{0, 0, 0}, {0, 0, 0.0174f}, false},
        {{0, 0, 0}, {0.0176f, 0, 0}, true},
        {{0, 0, 0}, {0, 0, -0.0176f}, true},
    };
    for (const Case& c : cases) {
        Instance instance{};
        instance.previousPosition = Vector(100, 200, 300);
        instance.position = Vector(100 + c.move.x, 200 + c.move.y, 300 + c.move.z);
        instance.rotation = c.turn;
        EXPECT_EQ(INSTANCE_HasMoved(&instance), c.moved) << c.move.x << " " << c.move.z << " " << c.turn.x;
    }
}


// The crate's rest is told once, with the place it was carved at.
TEST_F(InstanceObstacleTest, TheRestedObjectIsReCarvedOnceAndSaysWhere) {
    static char name[] = "crate";
    ObjectData object{};
    object.name = name;
    instance.object = &object;
    Frame();
    testing::internal::CaptureStderr();
    for (int32_t i = 1; i <= 40; ++i) {
        Place(Vector(i <= 10 ? 600.0f + 80.0f * float(i) : 1400.0f, 1000, 50));
        Frame();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(said, "Nav obstacle: crate re-carved at (1400, 1000, 50)\n"), 1) << said;
    EXPECT_EQ(Count(said, "re-carved"), 1) << said;
    instance.object = nullptr;
}

// An instance that gives no box keeps no entry (it would hold a place and
// cut nothing); it is tried again every frame and registers once it has one.
TEST_F(InstanceObstacleTest, AnInstanceWithoutABoxTakesNoEntryUntilItHasOne) {
    instance.physicsBody = nullptr;
    Frame();
    Frame();
    EXPECT_EQ(NAV_GetObstacleTable()->Find(&instance), -1);
    EXPECT_EQ(NAV_GetObstacleTable()->registered[0], 0u);
    instance.physicsBody = &body;
    Frame();
    EXPECT_EQ(NAV_GetObstacleTable()->Find(&instance), 0);
    EXPECT_TRUE(Hole(600, 1000));
}

// Fifty entries: the fifty-first instance cuts no hole and is tried again
// every frame, told once; a free entry takes it.
TEST_F(InstanceObstacleTest, AFullTableRefusesAndWarnsOncePerInstance) {
    struct Prop {
        Instance instance{};
        RigidBody body{};
        CollisionGeometry box{};
    };
    std::vector<Prop> props(kNavObstacleEntries + 1);
    for (size_t i = 0; i < props.size(); ++i) {
        Prop& p = props[i];
        p.box.type = kGeomBox;
        p.box.shape = Vector(50, 50, 50);
        p.box.worldOrientation = Quaternion(0, 0, 0, 1);
        // Far off the mesh: they give boxes but carve nothing.
        p.box.worldPosition = p.instance.position = p.instance.previousPosition = Vector(90000.0f + 500.0f * float(i), 0, 0);
        p.body.geometries = &p.box;
        p.instance.physicsBody = &p.body;
    }
    testing::internal::CaptureStderr();
    for (int32_t frame = 0; frame < 3; ++frame)
        for (Prop& p : props) NAV_UpdateInstanceObstacle(&p.instance);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(said, "table full"), 1) << said;
    EXPECT_GE(NAV_GetObstacleTable()->Find(&props[kNavObstacleEntries - 1].instance), 0);
    EXPECT_EQ(NAV_GetObstacleTable()->Find(&props.back().instance), -1);

    NAV_RemoveAgent(&props[7].instance);
    NAV_UpdateInstanceObstacle(&props.back().instance);
    EXPECT_EQ(NAV_GetObstacleTable()->Find(&props.back().instance), 7);
    for (Prop& p : props) NAV_RemoveAgent(&p.instance);
}

// An obstacle the table never listed still goes when its instance does.
TEST_F(InstanceObstacleTest, RemovingAnUnregisteredInstanceRemovesItsObstacle) {
    ASSERT_TRUE(NAV_AddInstanceObstacle(&instance));
    EXPECT_TRUE(Hole(600, 1000));
    EXPECT_EQ(NAV_GetObstacleTable()->Find(&instance), -1);
    NAV_RemoveAgent(&instance);
    EXPECT_FALSE(Hole(600, 1000));
}

// Level code's marker obstacles: a marker's box of a loaded unit is carved,
// and removed again by the same marker and unit; a unit that is not loaded
// adds nothing.
TEST_F(InstanceObstacleTest, LevelCodeAddsAndRemovesMarkerObstacles) {
    constexpr int32_t kMarker = 12;
    alignas(8) uint8_t table[sizeof(MarkerTableHead) + 4 + sizeof(UnitMarker)] = {};
    auto* head = reinterpret_cast<MarkerTableHead*>(table);
    head->count = 1;
    reinterpret_cast<uint16_t*>(head + 1)[0] = kMarker;
    UnitMarker* marker = MARKER_TableRecords(head);
    marker->position[0] = 1400;
    marker->position[1] = 600;
    const int16_t lo[3] = {-100, -100, -50}, hi[3] = {100, 100, 50};
    for (int32_t k = 0; k < 3; ++k) {
        marker->boxMin[k] = lo[k];
        marker->boxMax[k] = hi[k];
    }
    StreamUnitData data{};
    data.unitId = 8;
    data.markers = head;
    const StreamUnit saved = g_streamUnits[0];
    g_streamUnits[0] = StreamUnit{};
    g_streamUnits[0].unitId = 8;
    g_streamUnits[0].state = UNITSTATE_LOADED;
    g_streamUnits[0].data = &data;

    EVENT_AddMarkerObstacle(kMarker, 9);
    EXPECT_FALSE(Hole(1400, 600)) << "unit 9 is not loaded";
    EVENT_AddMarkerObstacle(kMarker, 8);
    EXPECT_TRUE(Hole(1400, 600));
    EVENT_RemoveMarkerObstacle(kMarker + 1, 8);
    EXPECT_TRUE(Hole(1400, 600));
    EVENT_RemoveMarkerObstacle(kMarker, 8);
    EXPECT_FALSE(Hole(1400, 600));
    g_streamUnits[0] = saved;
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ai/nav/nav_clients.h"
#include "ai/states/paths/obstacle_table.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "world/scene/unit_scene_glue.h"
#include "world/instance/instance.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/nav/nav_demo.h"
#include "world/units/enter_units.h"

namespace {

using namespace worldtest;

class NavDemoTest : public WorldTest {
public:
    void SetUp() override { NAV_Init(); }
    void TearDown() override { NAV_Shutdown(); }
};

// The demo's two units carry their pieces: loading them registers both and
// joins their doors; a path from the heroine's start to the yard's far side
// crosses the seam and, allowed to leap, the gap.
TEST_F(NavDemoTest, APathLeadsFromTheHallAcrossTheSeamAndTheGap) {
    kit = DEMO_World();
    Open();
    StreamUnit* hall = STREAM_EnterUnit("demo_hall", &g_gameTracker);
    PumpUntilIdle();
    StreamUnit* yard = STREAM_FindUnitByName("demo_yard");
    ASSERT_NE(yard, nullptr);
    ASSERT_EQ(yard->state, UNITSTATE_LOADED);
    NavMeshPiece* hallPiece = NAV_GetUnitPiece(hall->data);
    NavMeshPiece* yardPiece = NAV_GetUnitPiece(yard->data);
    ASSERT_NE(hallPiece, nullptr);
    ASSERT_NE(yardPiece, nullptr);
    EXPECT_EQ(hallPiece->nodeState[0].partner, (NavNodeRef{yardPiece, 0}));
    EXPECT_EQ(yardPiece->nodeState[0].partner, (NavNodeRef{hallPiece, 0}));

    // The heroine's intro stands at (600, 0, 0) of the hall; the goal is the
    // yard's far side.
    const Vector start = hallPiece->ToWorld(Vector(600, 0, 0));
    const Vector goal = yardPiece->ToWorld(Vector(900, 0, 0));
    int32_t unit = -1;
    Vector on;
    EXPECT_EQ(NAV_LocatePoint(&unit, &on, goal), 1);
    EXPECT_EQ(unit, yard->data->unitId);
    EXPECT_TRUE(NAV_RegionsConnected(0, hall->data->unitId, 1, yard->data->unitId));
    EXPECT_FALSE(NAV_RegionsConnected(0, hall->data->unitId, 1, 99));

    const int16_t leap[] = {kDemoLeapKind};
    NavPath* path = NAV_FindPath(start, goal, leap, 1);
    ASSERT_NE(path, nullptr);
    ASSERT_FALSE(path->segments.empty());
    const NavPathSegment* jump = nullptr;
    for (const NavPathSegment& s : path->segments)
        if (s.linkFlag) jump = &s;
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->linkKind, kDemoLeapKind);
    EXPECT_NEAR(jump->from.x, yardPiece->ToWorld(Vector(544, 0, 0)).x, 1e-3f);
    EXPECT_NEAR(jump->to.x, yardPiece->ToWorld(Vector(760, 0, 0)).x, 1e-3f);
    // The far side is 248 across: the goal is pushed 160 off its east wall,
    // then 160 off the gap's edge at 752.
    EXPECT_NEAR(path->segments.back().to.x, yardPiece->ToWorld(Vector(752 + 160, 0, 0)).x, 1e-2f);
    EXPECT_NEAR(path->segments.back().to.y, goal.y, 1e-2f);
    for (size_t i = 1; i < path->segments.size(); ++i) {
        EXPECT_EQ(path->segments[i - 1].to.x, path->segments[i].from.x);
        EXPECT_EQ(path->segments[i - 1].to.y, path->segments[i].from.y);
    }
    delete path;

    // Without leaps the path ends where the hall's part of it does.
    path = NAV_FindPath(start, goal, nullptr, 0);
    ASSERT_NE(path, nullptr);
    for (const NavPathSegment& s : path->segments) EXPECT_EQ(s.linkFlag, 0);
    EXPECT_LT(path->segments.back().to.x, yardPiece->ToWorld(Vector(552, 0, 0)).x);
    delete path;

    // The crate (intro 4, a box of 100 at (750, 100) of the hall) is an
    // agent: carved, it turns the same path aside, and no segment comes
    // within 160 of it.
    for (int32_t i = 0; i < hall->data->introCount; ++i)
        if (hall->data->intros.Get()[i].introId == 4) INSTANCE_BirthFromIntro(&hall->data->intros.Get()[i], hall->unitId, 1);
    Instance* crate = INSTANCE_FindByIntroId(4);
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(crate->flags3 & INSTANCE_FLAG3_NAV_AGENT);
    // The objects' class gives it its body in the game; here the physics
    // makes it from the crate's box directly.
    PHYS_CreateGameWorld();
    STREAM_UpdatePhysicsWorld();
    BodySettings settings{};
    if (!crate->physicsBody) ASSERT_TRUE(PHYS_CreateInstanceBody(crate, 0, &settings, nullptr));
    NAV_UpdateInstanceObstacle(crate);
    ASSERT_FALSE(hallPiece->carved.empty());
    path = NAV_FindPath(start, goal, leap, 1);
    ASSERT_NE(path, nullptr);
    const Vector c0 = hallPiece->ToWorld(Vector(700, 50, 0)), c1 = hallPiece->ToWorld(Vector(800, 150, 0));
    auto clearance = [&](float x, float y) {
        const float dx = std::fmax(std::fmax(c0.x - x, x - c1.x), 0.0f);
        const float dy = std::fmax(std::fmax(c0.y - y, y - c1.y), 0.0f);
        return std::hypot(dx, dy);
    };
    // She starts 112 from it: the first segment only moves away.
    const float startClearance = clearance(start.x, start.y);
    EXPECT_LT(startClearance, 160.0f);
    // Within the hall: the segment joining the hall's part to the yard's
    // crosses the gap between their floors and is not the hall's.
    const float hallEnd = hallPiece->ToWorld(Vector(1000, 0, 0)).x;
    int32_t inHall = 0;
    for (size_t k = 0; k < path->segments.size(); ++k) {
        const NavPathSegment& s = path->segments[k];
        if (s.to.x > hallEnd) break;
        ++inHall;
        for (int32_t i = 0; i <= 200; ++i) {
            const float t = float(i) / 200.0f;
            const float x = s.from.x + (s.to.x - s.from.x) * t, y = s.from.y + (s.to.y - s.from.y) * t;
            EXPECT_GE(clearance(x, y), k == 0 ? startClearance - 0.01f : 160.0f) << "segment " << k << " at " << x << ", " << y;
        }
    }
    EXPECT_GE(inHall, 1);
    EXPECT_GT(clearance(path->segments[0].to.x, path->segments[0].to.y), 160.0f);
    delete path;
    // Its removal takes its obstacle with it.
    INSTANCE_Remove(crate, 0, 0);
    EXPECT_TRUE(hallPiece->carved.empty());
    PHYS_DestroyGameWorld();

    STREAM_DumpUnit(yard, false);
    EXPECT_EQ(NAV_GetUnitPiece(yard->data), nullptr);
    EXPECT_FALSE(hallPiece->nodeState[0].partner);
}

}  // namespace

namespace {

using namespace worldtest;

class NavUnitCheckTest : public WorldTest {};

// A unit's block is checked as the unit loads: a fault ends the program with
// a message naming the unit.
TEST_F(NavUnitCheckTest, ABrokenBlockEndsTheLoadNamingTheUnit) {
    auto spoil = [](std::function<void(std::vector<uint8_t>&)> change) {
        return [change](UnitDesc* u) {
            u->navMesh = NAVKIT_Write(NAVKIT_DemoYard());
            change(u->navMesh);
        };
    };
    auto header = [](std::vector<uint8_t>& b) { return reinterpret_cast<NavMeshData*>(b.data()); };
    const BadUnitCase cases[] = {
        {"format 4", spoil([&](auto& b) { header(b)->format = 4; }), [](UnitFile&) {},
         "Bad data in unit bad: navigation mesh has format 4, not 5"},
        {"a size past the section", spoil([&](auto& b) { header(b)->size = 1u << 20; }), [](UnitFile&) {},
         "Bad data in unit bad: navigation mesh has a size beyond its bytes"},
        {"an edge into the middle of a polygon", spoil([&](auto& b) { b[header(b)->polygonOffset + 12 + 4] = 1; }),
         [](UnitFile&) {}, "Bad data in unit bad: navigation mesh polygon 0 has edge 0 to no polygon"},
    };
    for (const BadUnitCase& c : cases) ExpectLoadFails(c);
}

}  // namespace

// The candidate point searches on a loaded kit unit: four points around an
// enemy at the origin, what takes a candidate out of a search, the cover
// and wedge scores, and the navigation test.
#include "ai/behaviour/point_searches.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_record.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/jobs/proximity_membership.h"
#include "ai/jobs/proximity_set.h"
#include "ai/jobs/unit_volumes.h"
#include "ai/nav/nav_clients.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/world/markers/wave_test_kit.h"
#include "tools/nav/nav_writer.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

using namespace wavetest;
using namespace worldtest;

// Point index: where it lies (the enemy stands at the origin).
const UnitPoint kPoints[] = {{300, 0, 0}, {700, 0, 0}, {-500, 0, 0}, {0, 900, 0}};
constexpr int32_t kPointCount = 4;
constexpr uint16_t kFirstPointId = 20;

class PointSearchTest : public WaveTest {
public:
    // With a mesh: a square about the origin (region 0) and a square far
    // off (region 1) that no polygon joins to it. Points 1 and 3 lie in
    // region 0, point 2 claims region 1 and point 0 no region at all.
    explicit PointSearchTest(bool withMesh = false) {
        AI_CreateScheduler();
        AI_CreateProximitySet();
        AI_CreateUnitVolumes();
        if (withMesh) NAV_Init();
        UnitDesc a = Unit("alpha", 1);
        const int32_t regions[kPointCount] = {-1, 0, 1, 0};
        for (int32_t i = 0; i < kPointCount; ++i) {
            UnitVirtualMarkerDesc p;
            p.id = uint16_t(kFirstPointId + i);
            p.position = kPoints[i];
            p.navRegion = regions[i];
            a.virtualMarkers.push_back(p);
        }
        if (withMesh) {
            NavKitMesh mesh;
            mesh.name = "alpha";
            mesh.polygons = {NAVKIT_Rectangle(-1024, -1024, 1024, 1024, 0, 0),
                             NAVKIT_Rectangle(4096, 4096, 5120, 5120, 0, 1)};
            a.navMesh = NAVKIT_Write(mesh);
        }
        LoadUnits({a});
        unit = STREAM_GetUnitData(1);
        object = ObjectData{};
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.dataBlock = reinterpret_cast<uint8_t*>(&kit.data);
        kit.data.sensingRadius = 2000;
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy(Vector(0.0f, 0.0f, 0.0f));
    }
    ~PointSearchTest() override {
        for (auto& [record, instance] : enemies) {
            record->membership.Leave();
            instance->classData = nullptr;
        }
        enemies.clear();
        AI_DestroyUnitVolumes();
        AI_DestroyProximitySet();
        AI_DestroyScheduler();
    }

    EnemyRecord* Enemy(Vector at) {
        Instance* e = Bare(1, at, &object);
        enemies.emplace_back(std::make_unique<EnemyRecord>(e), e);
        e->classData = enemies.back().first.get();
        enemies.back().first->chain.current = base;
        enemies.back().first->membership.Join();
        return enemies.back().first.get();
    }
    Instance* Self() { return enemy->membership.owner; }

    // The enemy sees a target standing there.
    void SeeTarget(Vector at) {
        Instance* target = Bare(1, at);
        PerceptionTarget& seen = enemy->perception.slots[3];
        seen.flags = kTargetSeen | kTargetSensed | kTargetHostile;
        INSTANCE_RefSet(&seen.target, target);
        seen.position = at;
        seen.point = at;
        seen.lastSeen = AI_Clock;
    }

    VirtualMarker& Point(int32_t index) { return VMARKER_TableRecords(unit->virtualMarkers.Get())[index]; }

    // The index found, -1 when none.
    static int32_t Index(bool found, const PointSearchResult& r) { return found ? r.index : -1; }
    int32_t Nearest() {
        PointSearchResult r;
        return Index(AI_FindNearestPoint(Self(), &r), r);
    }

    StreamUnitData* unit = nullptr;
    enemytest::EnemyDataKit kit;
    TuningRecord* base = nullptr;
    ObjectData object;
    std::vector<std::pair<std::unique_ptr<EnemyRecord>, Instance*>> enemies;
    EnemyRecord* enemy = nullptr;
};

// Each rule takes point 0, the nearest, out of the search; point 2 is next.
TEST_F(PointSearchTest, TheNearestSearchSkipsPointsThatAreTakenOffOrStruckOut) {
    struct Case {
        const char* what;
        std::function<void(PointSearchTest&)> change;
        int32_t expected;
    };
    const Case cases[] = {
        {"nothing", [](PointSearchTest&) {}, 0},
        // Another enemy beside the point claims it: a crowded candidate.
        {"another enemy beside it", [](PointSearchTest& t) { t.Enemy(Vector(300.0f, 100.0f, 0.0f)); }, 2},
        {"its point flag off", [](PointSearchTest& t) { t.Point(0).pointFlags = kVirtualMarkerPointOff; }, 2},
        {"disabled in the unit", [](PointSearchTest& t) { VMARKER_Disable(t.unit, kFirstPointId); }, 2},
        {"struck out as a pair", [](PointSearchTest& t) { t.enemy->tactical.AddPairP(0, 1); }, 2},
        {"a pair of another area", [](PointSearchTest& t) { t.enemy->tactical.AddPairP(0, 2); }, 0},
    };
    for (const Case& c : cases) {
        Point(0).pointFlags = 0;
        VMARKER_Enable(unit, kFirstPointId);
        enemy->tactical.pairPCount = 0;
        c.change(*this);
        EXPECT_EQ(Nearest(), c.expected) << c.what;
        while (enemies.size() > 1) {
            enemies.back().first->membership.Leave();
            enemies.back().second->classData = nullptr;
            enemies.pop_back();
        }
    }
}

TEST_F(PointSearchTest, AnExcludedPointIsSkippedOnlyInItsOwnArea) {
    kit.Sub(base, 212, TuningFlank{nullptr, 100, 1000, 0, {}, 0.0f});
    SeeTarget(Vector(2000.0f, 0.0f, 0.0f));
    PointSearchResult r;
    EXPECT_EQ(Index(AI_FindWedgePoint(Self(), -1, -1, &r), r), 0);
    EXPECT_EQ(Index(AI_FindWedgePoint(Self(), 0, 2, &r), r), 0);
    EXPECT_EQ(Index(AI_FindWedgePoint(Self(), 0, 1, &r), r), 1);
    EXPECT_EQ(r.area, 1);
    EXPECT_EQ(r.point.x, 700.0f);
    EXPECT_EQ(r.cleared, 0);
}

// Cover scores with the target far off: the weight 1 on the distance from
// the enemy, the penalty for no cover, the extra cost away from the newest
// visited place. Point 2 covers every direction.
TEST_F(PointSearchTest, TheCoverSearchTakesOnlyScoresBelowTheMaximum) {
    struct Case {
        const char* what;
        float penalty, extraCost, maxScore;
        std::vector<Vector> visited;  // oldest first
        int32_t expected;
    };
    const Vector p3(0.0f, 900.0f, 0.0f);
    const Case cases[] = {
        {"plain distance", 0, 0, 1e9f, {}, 0},
        {"a maximum of exactly the best score", 0, 0, 300.0f, {}, -1},
        {"a maximum just above it", 0, 0, 300.5f, {}, 0},
        {"cover outweighs distance", 1000, 0, 1e9f, {}, 2},
        // 900 against 300 + 1000: the newest visited point is spared.
        {"the newest visited point is spared", 0, 1000, 1e9f, {p3}, 3},
        // Visited before the newest, point 3 pays like a point never visited.
        {"an older visit pays", 0, 1000, 1e9f, {p3, Vector(10000.0f, 10000.0f, 0.0f)}, 0},
        {"within 640 on each axis counts", 0, 1000, 1e9f, {Vector(600.0f, 1500.0f, -600.0f)}, 3},
        {"640 away does not", 0, 1000, 1e9f, {Vector(0.0f, 1540.0f, 0.0f)}, 0},
    };
    Point(2).coverMasks[0] = 0xFFFFFFFFu;
    SeeTarget(Vector(0.0f, -20000.0f, 0.0f));
    for (const Case& c : cases) {
        TuningRoute route{};
        route.coverExtraCost = c.extraCost;
        route.enemyWeight = 1.0f;
        route.notCoverPenalty = c.penalty;
        route.maxScore = c.maxScore;
        kit.Sub(base, 164, route);
        enemy->tactical.ResetRecentGoals();
        for (const Vector& v : c.visited) enemy->tactical.PushRecentGoal(v);
        PointSearchResult r;
        EXPECT_EQ(Index(AI_FindCoverPoint(Self(), &r), r), c.expected) << c.what;
    }
}

TEST_F(PointSearchTest, TheCoverSearchWeighsDistancesFromBothEnds) {
    // Preferred 500 from the enemy, 1000 from the target at (0, 1500):
    // point 3 scores |900 - 500| + 2 |600 - 1000| = 1200, point 2
    // |500 - 500| + 2 |1581.1 - 1000| = 1162.3, point 1 200 + 2 * 655.3.
    TuningRoute route{};
    route.preferredFromEnemy = 500;
    route.preferredFromTarget = 1000;
    route.enemyWeight = 1.0f;
    route.targetWeight = 2.0f;
    route.maxScore = 1e9f;
    kit.Sub(base, 164, route);
    SeeTarget(Vector(0.0f, 1500.0f, 0.0f));
    PointSearchResult r;
    EXPECT_EQ(Index(AI_FindCoverPoint(Self(), &r), r), 2);
    const PointScoreInput p3{Vector(0.0f, 900.0f, 0.0f), true, 0};
    const CoverQuery q{Vector(0.0f, 1500.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), &route, -1, -1, 0.0f};
    EXPECT_FLOAT_EQ(AI_ScoreCoverPoint(q, p3), 1200.0f);
}

TEST_F(PointSearchTest, WithoutTuningOrATargetNoSearchRuns) {
    PointSearchResult r;
    EXPECT_FALSE(AI_FindCoverPoint(Self(), &r));
    EXPECT_FALSE(AI_FindWedgePoint(Self(), -1, -1, &r));
    TuningRoute route{};
    route.maxScore = 1e9f;
    kit.Sub(base, 164, route);
    kit.Sub(base, 212, TuningFlank{});
    EXPECT_FALSE(AI_FindCoverPoint(Self(), &r));  // no target
    EXPECT_FALSE(AI_FindWedgePoint(Self(), -1, -1, &r));
    // The nearest search needs no target: it measures from the enemy.
    EXPECT_EQ(Nearest(), 0);
}

// The target at (1000, 0): a circle of 500 about it gives tangents at 60
// degrees either side of the line, so the wedge opens toward the target and
// point 2 behind the enemy is out.
TEST_F(PointSearchTest, TheWedgeKeepsTheMinimumDistanceAndOpensPastTheTarget) {
    struct Case {
        const char* what;
        int16_t minDistance, radius;
        int32_t excluded;
        int32_t expected;
    };
    const Case cases[] = {
        {"the nearest ahead", 300, 500, -1, 0},
        // Point 1 lies exactly 300 from the target: only closer is refused.
        {"exactly the minimum distance", 300, 500, 0, 1},
        {"one closer than the minimum", 301, 500, 0, 3},
        // The target inside the circle: only points behind the enemy.
        {"the target inside the circle", 300, 1500, -1, 2},
        // A minimum of 0: straight away from the target as well.
        {"no minimum distance", 0, 500, -1, 2},
    };
    SeeTarget(Vector(1000.0f, 0.0f, 0.0f));
    for (const Case& c : cases) {
        kit.Sub(base, 212, TuningFlank{nullptr, c.minDistance, c.radius, 0, {}, 0.0f});
        PointSearchResult r;
        EXPECT_EQ(Index(AI_FindWedgePoint(Self(), c.excluded, 1, &r), r), c.expected) << c.what;
    }
}

TEST(PointScoreTest, TheWedgeScoresTheDistanceFromTheEnemyAndItsPenalty) {
    WedgeQuery q{Vector(0, 0, 0), Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), 100.0f * 100.0f, 50.0f, -1, -1};
    struct Case {
        Vector at;
        bool cover;
        float expected;
    };
    const Case cases[] = {
        {Vector(300, 400, 77), true, 500.0f},   // height plays no part
        {Vector(300, 400, 0), false, 550.0f},
        {Vector(-300, -400, 0), true, 1e30f},   // behind both directions
        {Vector(0, -400, 0), true, 1e30f},      // on one, behind the other
        {Vector(60, 70, 0), true, 1e30f},       // within 100 of A
        {Vector(60, 80, 0), true, 100.0f},      // exactly 100 of A
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AI_ScoreWedgePoint(q, PointScoreInput{c.at, c.cover, -1}), c.expected)
            << c.at.x << ", " << c.at.y;
}

class PointSearchNavTest : public PointSearchTest {
public:
    PointSearchNavTest() : PointSearchTest(true) {}
    void TearDown() override { NAV_Shutdown(); }
};

TEST_F(PointSearchNavTest, OnTheMeshOnlyCandidatesInReachableRegionsCount) {
    int32_t unitId = 0;
    ASSERT_EQ(NAV_LocatePoint(&unitId, nullptr, Vector(0.0f, 0.0f, 0.0f)), 0);
    ASSERT_EQ(unitId, 1);
    ASSERT_EQ(NAV_LocatePoint(&unitId, nullptr, Vector(4500.0f, 4500.0f, 0.0f)), 1);
    // Point 0 has no region and point 2 one not joined to the enemy's.
    EXPECT_EQ(Nearest(), 1);
    // Kept to its own region, the enemy still takes points in it.
    enemy->flags |= 0x1000;
    EXPECT_EQ(Nearest(), 1);
}

// Without a mesh the enemy has no nav position: every region is taken,
// even none.
TEST_F(PointSearchTest, WithoutANavPositionAnyRegionIsTaken) {
    int32_t unitId = 0;
    ASSERT_EQ(NAV_LocatePoint(&unitId, nullptr, Vector(0.0f, 0.0f, 0.0f)), -1);
    EXPECT_EQ(Nearest(), 0);
    enemy->tactical.AddPairP(0, 1);
    EXPECT_EQ(Nearest(), 2);
}

TEST_F(PointSearchTest, AdvancingTheRouteHoldsTheNearestPointAsAKind5Goal) {
    enemy->tactical.routeIndex = 2;
    enemy->tactical.goalRequestWord = 7;
    ENEMY_AdvanceRoutePoint(Self());
    EXPECT_EQ(enemy->tactical.routeIndex, 3);
    EXPECT_EQ(enemy->tactical.goalRequestWord, 0u);
    EXPECT_EQ(enemy->tactical.newGoal.point.x, 300.0f);
    EXPECT_EQ(enemy->tactical.newGoal.indexA, 1);
    EXPECT_EQ(enemy->tactical.newGoal.indexB, 0);
    EXPECT_EQ(enemy->tactical.newGoal.value, 5);
    EXPECT_EQ(enemy->tactical.FindRecentGoal(Vector(300.0f, 0.0f, 0.0f), 1.0f), 0);
    // With every point struck out only the index moves and the clock is
    // stamped.
    for (int32_t i = 0; i < kPointCount; ++i) enemy->tactical.AddPairP(i, 1);
    enemy->tactical.goalRequestWord = 7;
    enemy->tactical.newGoal.value = 0;
    ENEMY_AdvanceRoutePoint(Self());
    EXPECT_EQ(enemy->tactical.routeIndex, 4);
    EXPECT_EQ(enemy->tactical.goalRequestWord, 0u);
    EXPECT_EQ(enemy->tactical.newGoal.value, 0);
}

}  // namespace

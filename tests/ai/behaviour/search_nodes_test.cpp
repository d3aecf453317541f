// The search and watch moves (types 36, 40, 42) and the sweep's point
// search, on a loaded kit unit whose points the enemy's membership offers.
#include "ai/behaviour/nodes/search_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/behaviour/nodes/guard_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_record.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/jobs/proximity_set.h"
#include "ai/jobs/unit_volumes.h"
#include "core/util/random.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/world/markers/wave_test_kit.h"
#include "world/units/stream_units.h"

namespace {

using namespace wavetest;
using namespace worldtest;

constexpr int32_t kUnit = 1;

// The enemy stands at the origin facing the sweep's anchor there; the
// points lie ahead on either side and one behind.
const Vector kAheadRight(300.0f, -100.0f, 0.0f, 0.0f);   // 316.2 from the enemy
const Vector kFarAheadRight(600.0f, -50.0f, 0.0f, 0.0f);  // 602.1
const Vector kAheadLeft(400.0f, 200.0f, 0.0f, 0.0f);      // 447.2
const Vector kBehind(-500.0f, 0.0f, 0.0f, 0.0f);          // 500.0

class SearchNodesTest : public WaveTest {
public:
    SearchNodesTest() {
        AI_CreateScheduler();
        AI_CreateProximitySet();
        AI_CreateUnitVolumes();
        object = ObjectData{};
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.dataBlock = reinterpret_cast<uint8_t*>(&enemyKit.data);
        enemyKit.data.sensingRadius = 1000;
        base = enemyKit.Record(0);
        enemyKit.List({base}, base);
        search.type = 38;
        sweep.type = 42;
        sweep.parent = &search;
    }
    ~SearchNodesTest() override {
        if (record) {
            record->membership.Leave();
            enemy->classData = nullptr;
        }
        record.reset();
        AI_DestroyUnitVolumes();
        AI_DestroyProximitySet();
        AI_DestroyScheduler();
    }

    // The unit with its points, the enemy at the origin and its best
    // target (unseen, as when the search runs).
    void Load(const std::vector<Vector>& points) {
        UnitDesc u = Unit("hall", kUnit);
        for (size_t i = 0; i < points.size(); ++i) {
            UnitVirtualMarkerDesc p;
            p.id = uint16_t(20 + i);
            p.position = {points[i].x, points[i].y, points[i].z};
            p.navRegion = 1;
            u.virtualMarkers.push_back(p);
        }
        LoadUnits({u});
        enemy = Bare(kUnit, Vector(0.0f, 0.0f, 0.0f), &object);
        record = std::make_unique<EnemyRecord>(enemy);
        enemy->classData = record.get();
        record->chain.current = base;
        record->membership.Join();
        target = Bare(kUnit, Vector(900.0f, 0.0f, 0.0f));
        PerceptionTarget& s = record->perception.slots[0];
        s.flags = kTargetSensed | kTargetHostile;
        s.target = InstanceRef{target, target->serial};
        s.position = target->position;
        s.point = Vector(880.0f, 10.0f, 0.0f, 0.0f);
        s.lastSeen = AI_Clock;
    }
    TuningSearch* SearchTuning(int16_t excluded, int16_t preferred) {
        TuningSearch t{};
        t.moveStyle = &walk;
        t.minDistance = excluded;
        t.preferredDistance = preferred;
        return enemyKit.Sub(base, 152, t);
    }
    const MoveChoiceRequest* Pending() const {
        const EnemyStateChannel& c = record->stateMachine.channels[0];
        return c.pending == 28 ? static_cast<const MoveChoiceRequest*>(c.pendingBlock.Data()) : nullptr;
    }

    enemytest::EnemyDataKit enemyKit;
    ObjectData object;
    TuningRecord* base = nullptr;
    MoveStyleRecord walk{{100, 150}};
    Instance* enemy = nullptr;
    Instance* target = nullptr;
    std::unique_ptr<EnemyRecord> record;
    BTNodeTimedSequence search;
    BTNodeTacticalMove42 sweep;
};

bool Same(const Vector& a, const Vector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Anchor at the enemy, sweeping along +x; with the side set the preferred
// side is y <= 0, clear y >= 0. Distances to the preferred 500 by hand:
// 183.8, 102.1, 52.8 and 0.
TEST_F(SearchNodesTest, TheSearchPointIsTheNearestToThePreferredDistanceOnEachSide) {
    Load({kAheadRight, kFarAheadRight, kAheadLeft, kBehind});
    struct Case {
        uint8_t side;
        int32_t excluded;
        float radius;
        Vector first, second;
        bool firstFound;
    };
    const Case cases[] = {
        {1, 0, 0.0f, kFarAheadRight, kBehind, true},
        {0, 0, 0.0f, kAheadLeft, kBehind, true},
        // The point 500 away at radius 500 is where the sweep stands: never
        // chosen, so the left point is the best of the rest.
        {1, 500, 500.0f, kFarAheadRight, kAheadLeft, true},
        // Excluded distance alone (radius differs) does not skip it.
        {1, 500, 400.0f, kFarAheadRight, kBehind, true},
    };
    for (const Case& c : cases) {
        const SearchPointQuery q{Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f, 0.0f), c.radius,
                                 c.excluded, 500, c.side};
        SearchPointResult out;
        ASSERT_TRUE(AI_FindSearchPoint(q, enemy, &out)) << int(c.side) << " " << c.excluded;
        EXPECT_EQ(out.firstArea, kUnit);
        EXPECT_TRUE(Same(out.first, c.first)) << out.first.x << " " << out.first.y;
        EXPECT_EQ(out.secondArea, kUnit);
        EXPECT_TRUE(Same(out.second, c.second)) << out.second.x << " " << out.second.y;
    }
}

// Points outside the enemy's zone are no candidates; with none left the
// sweep is not eligible.
TEST_F(SearchNodesTest, OnlyAllowedPointsAreCandidates) {
    Load({kFarAheadRight, kBehind});
    SearchTuning(0, 500);
    search.direction = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    search.side = 1;
    const SearchPointQuery q{search.anchor, search.direction, 0.0f, 0, 500, 1};
    SearchPointResult out;
    ASSERT_TRUE(AI_FindSearchPoint(q, enemy, &out));
    EXPECT_EQ(out.secondArea, kUnit);
    // The zone's half-plane allows x > 0 only: the point behind goes.
    record->tactical.halfPlaneCount = 1;
    record->tactical.halfPlanePoint = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    record->tactical.halfPlaneDirection = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(AI_FindSearchPoint(q, enemy, &out));
    EXPECT_TRUE(Same(out.first, kFarAheadRight));
    EXPECT_EQ(out.secondArea, 0);
    EXPECT_TRUE(sweep.CanStart(enemy));
    // Now x > 1000: nothing.
    record->tactical.halfPlanePoint.x = 1000.0f;
    EXPECT_FALSE(AI_FindSearchPoint(q, enemy, &out));
    EXPECT_FALSE(sweep.CanStart(enemy));
}

TEST_F(SearchNodesTest, TheSweepTakesThePreferredSideOrTurnsRoundFromWhereItStands) {
    Load({kFarAheadRight, kBehind});
    SearchTuning(0, 500);
    enemy->position = Vector(50.0f, 0.0f, 0.0f, 0.0f);
    search.anchor = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    search.direction = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    search.radius = 700.0f;
    search.side = 1;
    ASSERT_TRUE(sweep.CanStart(enemy));
    EXPECT_TRUE(Same(sweep.to, kFarAheadRight));
    EXPECT_EQ(sweep.toArea, kUnit);
    EXPECT_EQ(sweep.savedSide, 1);
    EXPECT_TRUE(Same(sweep.savedAnchor, search.anchor));
    EXPECT_EQ(sweep.savedRadius, 700.0f);
    EXPECT_EQ(sweep.style, &walk);
    // Clear side: the point ahead lies on the wrong side, the one behind is
    // the only choice; the sweep flips and starts again from the enemy.
    search.side = 0;
    ASSERT_TRUE(sweep.CanStart(enemy));
    EXPECT_TRUE(Same(sweep.to, kBehind));
    EXPECT_EQ(sweep.savedSide, 1);
    EXPECT_TRUE(Same(sweep.savedAnchor, enemy->position));
    EXPECT_EQ(sweep.savedRadius, 0.0f);
    // Entering newly hands the saved pattern to the search; entering again
    // does not.
    sweep.Enter(enemy, &sweep, true);
    EXPECT_EQ(search.side, 1);
    EXPECT_TRUE(Same(search.anchor, enemy->position));
    EXPECT_EQ(search.radius, 0.0f);
    search.radius = 5.0f;
    sweep.Enter(enemy, &sweep, false);
    EXPECT_EQ(search.radius, 5.0f);
}

TEST_F(SearchNodesTest, TheSweepNeedsATargetAndTheSearchAsItsParent) {
    Load({kFarAheadRight});
    SearchTuning(0, 500);
    search.direction = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(sweep.CanStart(enemy));
    BTNodeTargetGuard guard;
    guard.type = 34;
    sweep.parent = &guard;
    EXPECT_FALSE(sweep.CanStart(enemy));
    EXPECT_TRUE(sweep.Leave(enemy, &sweep, true, false, nullptr));
    sweep.parent = nullptr;
    EXPECT_FALSE(sweep.CanStart(enemy));
    sweep.parent = &search;
    record->perception.slots[0].flags = 0;
    EXPECT_FALSE(sweep.CanStart(enemy));
}

// An interrupted sweep aims the search at the reached point, one degree on
// toward its side, and changes the radius by -1000 to 1999, never below 0.
TEST_F(SearchNodesTest, AFinishedSweepTurnsTheSearchAndRedrawsItsRadius) {
    Load({kFarAheadRight});
    struct Case {
        Vector to;
        uint8_t side;
        float radius;
        uint32_t seed;
    };
    const Case cases[] = {
        {Vector(300.0f, 400.0f, 50.0f, 0.0f), 1, 0.0f, 11u},
        {Vector(300.0f, 400.0f, 50.0f, 0.0f), 0, 1500.0f, 12u},
        {Vector(-20.0f, 0.0f, 0.0f, 0.0f), 1, 200.0f, 13u},
        {Vector(0.0f, -7.0f, 0.0f, 0.0f), 0, 999.0f, 14u},
    };
    bool clamped = false;
    for (const Case& c : cases) {
        search.anchor = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        search.direction = Vector(1.0f, 0.0f, 0.0f, 0.0f);
        search.side = c.side;
        search.radius = c.radius;
        sweep.to = c.to;
        g_randSeed = c.seed;
        enemytest::RandModel rand{c.seed};
        ASSERT_TRUE(sweep.Leave(enemy, &sweep, true, false, nullptr));
        const float r = c.radius + float(rand.Next() % 3000 - 1000);
        clamped |= r < 0.0f;
        EXPECT_EQ(search.radius, r < 0.0f ? 0.0f : r);
        // The planar bearing of the point, turned by one degree clockwise
        // (side set) or anticlockwise.
        const double bearing = std::atan2(c.to.y, c.to.x) + (c.side ? -1.0 : 1.0) * M_PI / 180.0;
        EXPECT_NEAR(search.direction.x, std::cos(bearing), 1e-5);
        EXPECT_NEAR(search.direction.y, std::sin(bearing), 1e-5);
    }
    EXPECT_TRUE(clamped) << "no case drew a negative radius";
    // Not interrupted, or reaching the anchor itself, changes nothing and
    // draws nothing.
    for (bool interrupted : {false, true}) {
        search.radius = 300.0f;
        search.direction = Vector(0.0f, 1.0f, 0.0f, 0.0f);
        sweep.to = interrupted ? search.anchor : Vector(500.0f, 0.0f, 0.0f, 0.0f);
        sweep.to.z = 80.0f;
        const uint32_t seed = g_randSeed;
        EXPECT_TRUE(sweep.Leave(enemy, &sweep, interrupted, false, nullptr));
        EXPECT_EQ(g_randSeed, seed);
        EXPECT_EQ(search.radius, 300.0f);
        EXPECT_EQ(search.direction.y, 1.0f);
    }
}

TEST_F(SearchNodesTest, TheLostTargetWalkWaitsUntilTheTargetIsAtLeastTheMinimumAway) {
    Load({kFarAheadRight});
    SearchTuning(300, 500);
    BTNodeTacticalMove40 walkTo;
    struct Case {
        float x;
        bool eligible;
    };
    // Strictly closer than 300 is not eligible; exactly 300 is.
    const Case cases[] = {{299.0f, false}, {300.0f, true}, {900.0f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        target->position = Vector(c.x, 0.0f, 0.0f, 0.0f);
        record->perception.slots[0].position = target->position;
        EXPECT_EQ(walkTo.CanStart(enemy), c.eligible) << c.x;
        if (c.eligible) {
            EXPECT_TRUE(Same(walkTo.to, target->position));
        }
    }
}

// Each move asks row 28 from the enemy's place, with its flags and
// urgency; the search moves claim their goal.
TEST_F(SearchNodesTest, TheMovesRequestTheMoveSelectorWithTheirFields) {
    Load({kFarAheadRight});
    SearchTuning(0, 500);
    MoveStyleRecord watchWalk{{50, 60}};
    enemyKit.Sub(base, 64, TuningGuardAnims{&watchWalk, 0, 0});
    search.direction = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    search.side = 1;
    enemy->position = Vector(10.0f, 20.0f, 0.0f, 0.0f);
    BTNodeTacticalMove36 watch;
    BTNodeTacticalMove40 lost;
    struct Case {
        BehaviourNode* node;
        Vector to;
        const void* style;
        uint8_t flags[5];
        float urgency;
        bool claims;
    };
    const Case cases[] = {
        {&watch, Vector(880.0f, 10.0f, 0.0f, 0.0f), &watchWalk, {0, 1, 1, 0, 1}, -1.0f, false},
        {&lost, Vector(900.0f, 0.0f, 0.0f, 0.0f), &walk, {1, 0, 1, 0, 1}, -2.0f, true},
        {&sweep, kFarAheadRight, &walk, {0, 1, 1, 0, 1}, -1.0f, true},
    };
    for (const Case& c : cases) {
        record->stateMachine.channels[0].pending = -1;
        record->stateMachine.channels[0].pendingPriority = -1;
        ASSERT_TRUE(c.node->CanStart(enemy)) << c.node->type;
        c.node->Start(enemy);
        const MoveChoiceRequest* m = Pending();
        ASSERT_NE(m, nullptr) << c.node->type;
        EXPECT_TRUE(Same(m->from, enemy->position));
        EXPECT_TRUE(Same(m->to, c.to)) << m->to.x << " " << m->to.y;
        EXPECT_EQ(m->fromArea, kUnit);
        EXPECT_EQ(m->toArea, kUnit);
        EXPECT_EQ(m->style, c.style);
        EXPECT_EQ(m->limitA, -1.0f);
        EXPECT_EQ(m->limitB, -1.0f);
        EXPECT_EQ(m->handle1.instance, nullptr);
        EXPECT_EQ(m->handle2.instance, nullptr);
        EXPECT_EQ(m->handle3.instance, nullptr);
        EXPECT_EQ(m->moveCode, 0);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(m->flags[k], c.flags[k]) << k;
        EXPECT_EQ(m->urgency, c.urgency);
        EXPECT_EQ(m->side, 0.0f);
        EXPECT_EQ(m->holdTime, -1);
    }
    // Without a watch walk the watch move is not eligible.
    enemyKit.Sub(base, 64, TuningGuardAnims{nullptr, 1, 0});
    EXPECT_FALSE(watch.CanStart(enemy));
}

}  // namespace

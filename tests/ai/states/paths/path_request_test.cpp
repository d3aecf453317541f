// Path requests on kit meshes and the agent that follows what they store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/enemy/tuning_chain.h"
#include "ai/nav/nav_mesh.h"
#include "tests/ai/states/paths/path_fixture.h"

namespace {

using pathtest::kUnitId;
using pathtest::PathFixture;

bool SameRecord(const PathRecord& a, const PathRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PathRequestTest : public PathFixture {};

// Three searches a frame over all enemies: the fourth is refused before it
// touches its record, and goes through once the frame has turned.
TEST_F(PathRequestTest, TheFourthRequestOfAFrameIsRefusedAndTheNextFrameTaken) {
    Mesh(NavGrid("hall", 10, 1, 400));
    const Vector from(200, 200, 0), to(3800, 200, 0);
    Instance* a = Walker(from);
    Instance* b = Walker(from);
    for (int32_t i = 0; i < 3; ++i) {
        PathRequest* request = Record(i == 1 ? b : a)->requester;
        EXPECT_EQ(request->Request(&Record(a)->path, from, 7, to, kUnitId, 0), 1) << i;
        EXPECT_TRUE(request->IsDone());
        EXPECT_FALSE(request->Failed());
    }
    PathRecord fresh;
    const PathRecord untouched = fresh;
    PathRequest* request = Record(b)->requester;
    EXPECT_EQ(request->Request(&fresh, from, 7, to, kUnitId, 0), 0);
    EXPECT_FALSE(request->IsDone());
    EXPECT_TRUE(SameRecord(fresh, untouched));

    PATH_BeginFrame();
    EXPECT_EQ(request->Request(&fresh, from, 7, to, kUnitId, 0), 1);
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->Failed());
    EXPECT_EQ(fresh.serial, 2) << "each request counts its own serials: b stored one before";
    EXPECT_EQ(fresh.value, 7);
    EXPECT_EQ(fresh.unitId, kUnitId);
    EXPECT_EQ(fresh.goal.x, to.x);
    EXPECT_GE(fresh.pointCount, 2);
    EXPECT_NEAR(fresh.points[fresh.pointCount - 1].x, to.x, 1.0f);
    // Straight along the hall: the length is the distance between the ends.
    EXPECT_NEAR(PATH_Length(&fresh), 3600.0f, 1.0f);
}

// The kit hall is 400 wide and the mesh keeps a path 160 off its walls, so
// a goal beyond the wall is reached no nearer than its distance to y = 240.
TEST_F(PathRequestTest, APathEndingFartherThan250FromTheGoalFails) {
    Mesh(NavGrid("hall", 10, 1, 400));
    struct Case {
        float goalY;
        bool found;
    };
    const Case cases[] = {{200.0f, true}, {480.0f, true}, {500.0f, false}, {900.0f, false}};
    Instance* e = Walker(Vector(200, 200, 0));
    EnemyRecord* r = Record(e);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goalY);
        PATH_BeginFrame();
        PathRecord record = Path({Vector(1, 1, 1), Vector(2, 2, 2)}, {}, 99);
        const PathRecord before = record;
        EXPECT_EQ(r->requester->Request(&record, e->position, 0, Vector(2000, c.goalY, 0), kUnitId, 0), 1);
        EXPECT_EQ(r->requester->Failed(), !c.found);
        if (!c.found) {
            EXPECT_TRUE(SameRecord(record, before));
        }
    }
}

NavPath MadePath(int32_t segments, int32_t linkAt) {
    NavPath path;
    for (int32_t i = 0; i < segments; ++i) {
        NavPathSegment s{Vector(float(i) * 100, 0, 0), Vector(float(i + 1) * 100, 0, 0), 0, 0};
        if (i == linkAt) s = NavPathSegment{s.from, s.to, 1, 2};
        // A kind the link flag does not confirm is no link.
        if (i == linkAt + 1) s.linkKind = 3;
        path.segments.push_back(s);
    }
    return path;
}

// Sixteen points at most: a longer path keeps its first sixteen segment
// starts and loses its end; a shorter one gains its end point.
TEST(PathCopyTest, SegmentStartsAndTheEndFillUpToSixteenPoints) {
    struct Case {
        int32_t segments;
        int32_t points;
        float lastX;
    };
    const Case cases[] = {{20, 16, 1500}, {16, 16, 1500}, {15, 16, 1500}, {1, 2, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        PathRequest request(nullptr);
        PathRecord record;
        const NavPath path = MadePath(c.segments, 0);
        ASSERT_TRUE(request.CopyPath(&record, &path));
        EXPECT_EQ(record.pointCount, c.points);
        EXPECT_EQ(record.points[c.points - 1].x, c.lastX);
        EXPECT_EQ(record.linkKinds[0], 2);
        EXPECT_EQ(record.linkKinds[1], 0);
        EXPECT_EQ(record.serial, 1);
    }
    // No segment, no point to give: nothing is stored and no serial spent.
    PathRequest request(nullptr);
    PathRecord record;
    const PathRecord before = record;
    const NavPath empty;
    EXPECT_FALSE(request.CopyPath(&record, &empty));
    EXPECT_FALSE(NAV_PathEndsNear(&empty, Vector(), 250.0f));
    EXPECT_TRUE(SameRecord(record, before));
    EXPECT_EQ(request.counter, 0);
}

class NavAgentTest : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        Mesh(NavGrid("yard", 10, 2, 400));
    }
};

// A record with the serial already loaded is not read again; a new serial
// loads its points afresh.
TEST_F(NavAgentTest, TheSameSerialIsNotReloadedAndANewOneIs) {
    Instance* e = Walker(Vector(200, 200, 0));
    NavAgent& agent = Record(e)->nav;
    PathRecord record = Path({Vector(200, 200, 0), Vector(2000, 200, 0)}, {}, 4);
    agent.LoadPath(&record, 100.0f);
    EXPECT_EQ(agent.pathFlags, kNavPathLoaded);
    EXPECT_EQ(agent.loadedSerial, 4);
    record.points[1] = Vector(2000, 600, 0);
    agent.LoadPath(&record, 100.0f);
    EXPECT_EQ(agent.points[1].y, 200.0f);
    record.serial = 5;
    agent.LoadPath(&record, 100.0f);
    EXPECT_EQ(agent.points[1].y, 600.0f);

    // A record whose unit is gone is not loaded; one of a single point is
    // loaded but unusable, and following it gives nothing.
    PathRecord lost = Path({Vector(0, 0, 0), Vector(10, 0, 0)}, {}, 6);
    lost.unitId = 99;
    agent.LoadPath(&lost, 100.0f);
    EXPECT_EQ(agent.pathFlags, 0u);
    PathRecord single = Path({Vector(0, 0, 0)}, {}, 7);
    agent.LoadPath(&single, 100.0f);
    EXPECT_EQ(agent.pathFlags, kNavPathLoaded | kNavPathUnusable);
    NavFollowResult result{};
    agent.Follow(&result, 10.0f, 0, 1.0f, e);
    EXPECT_EQ(result.type, kNavFollowNoPath);
}

// The carrot waits at a link's start however far the enemy walks on; the
// link is reported once the enemy is within reach of it, a reach a drop
// tuning widens on a descending link.
TEST_F(NavAgentTest, TheCarrotStopsAtALinkAndTheLinkFiresWithinReach) {
    struct Case {
        const char* what;
        float startZ;
        int16_t drop;
        float firesAfterX;  // the link start is at x 1000
    };
    const Case cases[] = {
        {"level", 0.0f, 200, 900.0f},
        {"descending, tuned drop", 300.0f, 200, 700.0f},
        {"descending, drop tuned negative", 300.0f, -200, 700.0f},
        {"descending, drop below 51", 300.0f, 50, 900.0f},
        {"ten above counts as level", 10.0f, 200, 900.0f},
    };
    TuningRecord* base = kit.Record(0);
    TuningMovement* movement = kit.Sub(base, 68, TuningMovement{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        movement->dropReach = c.drop;
        Instance* e = Walker(Vector(0, 200, c.startZ));
        Record(e)->chain.current = base;
        NavAgent& agent = Record(e)->nav;
        const PathRecord record = Path(
            {Vector(0, 200, c.startZ), Vector(1000, 200, c.startZ), Vector(1300, 200, 0), Vector(3000, 200, 0)},
            {0, 2, 0, 0});
        agent.LoadPath(&record, 50.0f);
        float firedAt = -1.0f;
        for (float x = 0.0f; x <= 1400.0f && firedAt < 0.0f; x += 20.0f) {
            e->position.x = x;
            NavFollowResult result{};
            agent.Follow(&result, 10.0f, 0, 1.0f, e);
            EXPECT_LE(agent.carrot.x, 1000.0f) << x;
            if (result.type == kNavFollowLink2) {
                firedAt = x;
                EXPECT_EQ(result.linkStart.x, 1000.0f);
                EXPECT_EQ(result.linkEnd.x, 1300.0f);
                EXPECT_NEAR(result.heading, 1.5707964f, 1e-5f) << "from start to end: +x";
            } else {
                EXPECT_TRUE(result.type == kNavFollowSteering || result.type == kNavFollowAtCarrot) << result.type;
            }
        }
        EXPECT_GT(firedAt, c.firesAfterX);
        EXPECT_LE(firedAt, c.firesAfterX + 20.0f);
        // Once across, the agent goes on from the link's end.
        agent.SkipSegment();
        EXPECT_EQ(agent.segmentIndex, 2);
        EXPECT_GE(agent.carrot.x, 1300.0f);
    }
}

// Arrival needs the enemy within the radius along the rest of the path and
// less than 500 from the last point's height.
TEST_F(NavAgentTest, ArrivalNeedsTheRadiusAndAHeightWithin500) {
    struct Case {
        Vector at;
        bool arrived;
    };
    const Case cases[] = {
        {Vector(1950, 200, 0), true},   {Vector(1950, 200, 499), true}, {Vector(1950, 200, -500), false},
        {Vector(1850, 200, 0), false},  {Vector(2000, 200, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.z);
        Instance* e = Walker(Vector(200, 200, 0));
        NavAgent& agent = Record(e)->nav;
        const PathRecord record = Path({Vector(200, 200, 0), Vector(1000, 200, 0), Vector(2000, 200, 0)});
        agent.LoadPath(&record, 100.0f);
        e->position = c.at;
        // Let the carrot catch up with the enemy.
        for (int32_t i = 0; i < 10; ++i) agent.AdvanceCarrot(5);
        EXPECT_EQ(agent.HasArrived(), c.arrived) << agent.RemainingDistance();
        NavFollowResult result{};
        agent.Follow(&result, 10.0f, 0, 1.0f, e);
        EXPECT_EQ(result.type == kNavFollowArrived, c.arrived);
    }
}

// The agent finds its enemy on the mesh; a world shift forgets the place
// and moves the loaded points with the world.
TEST_F(NavAgentTest, TheAgentLocatesItsEnemyAndForgetsThePlaceWhenTheWorldMoves) {
    Instance* e = Walker(Vector(600, 300, 0));
    NavAgent& agent = Record(e)->nav;
    Vector point;
    int32_t unit = -1;
    EXPECT_FALSE(agent.GetLocation(&point, &unit));
    agent.job.Run();
    ASSERT_TRUE(agent.GetLocation(&point, &unit));
    EXPECT_NE(unit, 0);
    EXPECT_NEAR(point.x, 600.0f, 1.0f);
    EXPECT_NE(agent.region, -1);

    const PathRecord record = Path({Vector(600, 300, 0), Vector(3000, 300, 0)});
    agent.LoadPath(&record, 10.0f);
    const float carrotX = agent.carrot.x;
    agent.Relocate(Vector(100, 0, 0));
    EXPECT_FALSE(agent.GetLocation(&point, &unit));
    EXPECT_EQ(agent.region, -1);
    EXPECT_EQ(agent.points[1].x, 3100.0f);
    EXPECT_EQ(agent.carrot.x, carrotX + 100.0f);
}

}  // namespace

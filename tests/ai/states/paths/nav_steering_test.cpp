// Steering toward the carrot: walls, avoidance circles, the history and the
// blocked byte.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/math/angles.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/ai/states/paths/path_fixture.h"
#include "tests/physics/mesh_test_kit.h"

namespace {

using pathtest::PathFixture;

// The enemy stands at the origin facing -y (heading 0). A wall stands
// across y = -150 for x from -1000 to 1000, from z -1000 to 1000.
class SteeringTest : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        PHYS_CreateGameWorld();
        Mesh(NavGrid("field", 10, 10, 400));
        enemy = Walker(Vector(0, 0, 0));
        enemy->rotation = Vector(0, 0, 0);
        agent = &Record(enemy)->nav;
    }
    void TearDown() override {
        PHYS_DestroyGameWorld();
        PathFixture::TearDown();
    }
    void Wall() {
        CollisionMeshDesc wall;
        const MeshKitPoint a{-1000, -150, -1000}, b{1000, -150, -1000}, c{1000, -150, 1000}, d{-1000, -150, 1000};
        KIT_AddQuadFaces(&wall, a, b, c, d);
        KIT_AddQuadFaces(&wall, d, c, b, a);
        mesh = std::make_unique<KitMesh>(wall, true);
        CollisionMesh* list[1] = {mesh->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
    }
    // A two-point path loaded straight from the enemy's place to the point.
    void PathTo(const Vector& end) {
        const PathRecord r = Path({enemy->position, end}, {}, ++serial);
        agent->LoadPath(&r, 10.0f);
    }
    static NavAvoidCircle Circle(const Vector& centre, float radius, float goalRadius, float weight, float spread) {
        return NavAvoidCircle{centre, radius, goalRadius, weight, weight * weight, spread,
                              spread != 0.0f ? 1.0f / spread : 0.0f};
    }

    Instance* enemy = nullptr;
    NavAgent* agent = nullptr;
    std::unique_ptr<KitMesh> mesh;
    int32_t serial = 0;
};

// One circle's push, worked by hand: r = p - centre, d = |r|, a push of
// r (radius - d) A w E / (spread d^2) for an object ahead.
TEST_F(SteeringTest, ACirclePushesOnlyWhenAheadAndNotOverTheGoal) {
    struct Case {
        const char* what;
        NavAvoidCircle circle;
        Vector goal;
        float pushY;
    };
    const Vector facing(0, -1, 0);
    const Case cases[] = {
        // r = (0, 300), d = 300, E = 1: 300 x 200 / 90000.
        {"ahead", Circle(Vector(0, -300, 0), 500, 0, 1, 1), Vector(0, -5000, 0), 0.6666667f},
        {"behind", Circle(Vector(0, 300, 0), 500, 0, 1, 1), Vector(0, -5000, 0), 0.0f},
        {"goal inside its goal radius", Circle(Vector(0, -300, 0), 500, 100, 1, 1), Vector(0, -350, 0), 0.0f},
        // The goal beyond the centre inside the radius: A = 1 + 1.
        {"goal inside its radius", Circle(Vector(0, -300, 0), 500, 0, 1, 1), Vector(0, -600, 0), 1.3333334f},
        {"no spread", Circle(Vector(0, -300, 0), 500, 0, 1, 0), Vector(0, -5000, 0), 0.0f},
        {"out of its radius", Circle(Vector(0, -600, 0), 500, 0, 1, 1), Vector(0, -5000, 0), 0.0f},
        // Weight 2, spread 4: half the push of the first.
        {"weight over spread", Circle(Vector(0, -300, 0), 500, 0, 2, 4), Vector(0, -5000, 0), 0.3333333f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector push = agent->AvoidCircle(c.circle, enemy->position, facing, c.goal);
        EXPECT_NEAR(push.x, 0.0f, 1e-6f);
        EXPECT_NEAR(push.y, c.pushY, 1e-5f);
    }
}

// Two objects far enough apart to need a gap circle but too close to walk
// between: a third circle between them, as wide as half their distance and
// 640 more.
TEST_F(SteeringTest, TwoObjectsCloseTogetherGetAGapCircleBetweenThem) {
    struct Case {
        float apart;
        bool gap;
    };
    const Case cases[] = {{1000.0f, true}, {480.0f, false}, {600.0f, true}, {1280.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apart);
        agent->circleCount = 0;
        agent->AddObstacleCircle(Vector(-c.apart / 2, -700, 0), 600, 0, 1, 1);
        agent->AddObstacleCircle(Vector(c.apart / 2, -700, 0), 600, 0, 1, 1);
        ASSERT_EQ(agent->circleCount, 2);
        agent->AddGapCircles();
        ASSERT_EQ(agent->circleCount, c.gap ? 3 : 2);
        if (!c.gap) continue;
        const NavAvoidCircle& g = agent->circles[2];
        EXPECT_EQ(g.centre.x, 0.0f);
        EXPECT_EQ(g.centre.y, -700.0f);
        EXPECT_EQ(g.radius, c.apart / 2 + 640.0f);
        EXPECT_EQ(g.goalRadius, 0.0f);
    }
    // An object more than twice its radius away is no circle at all.
    agent->circleCount = 0;
    agent->AddObstacleCircle(Vector(0, -1300, 0), 600, 0, 1, 1);
    EXPECT_EQ(agent->circleCount, 0);
}

// Without a push the heading is the straight one to the carrot, whatever
// the last heading and the turn rate; with a push it turns no faster than
// the rate allows.
TEST_F(SteeringTest, WithoutAPushTheHeadingIsDirectAndWithOneItIsRateLimited) {
    PathTo(Vector(1000, -1000, 0));
    agent->lastHeading = 3.0f;
    float heading = -1.0f;
    ASSERT_TRUE(agent->Steer(&heading, 1.0f, 0, 1.0f, enemy));
    const float direct = MATH_HeadingBetweenPoints(enemy->position, agent->carrot);
    EXPECT_NEAR(heading, direct, 1e-5f);
    EXPECT_EQ(agent->lastHeading, heading);
    EXPECT_FALSE(agent->blocked);

    // A wall across the way: the push turns the heading by at most 1 degree
    // a tick, here over two ticks.
    // (Away from the path's first point, where the heading is not limited.)
    Wall();
    const PathRecord behind = Path({Vector(0, 100, 0), Vector(1000, -1000, 0)}, {}, ++serial);
    agent->LoadPath(&behind, 10.0f);
    const float toCarrot = MATH_HeadingBetweenPoints(enemy->position, agent->carrot);
    enemy->rotation.z = toCarrot;  // facing its way, so the wall's push lies across it
    agent->lastHeading = toCarrot;
    ASSERT_TRUE(agent->Steer(&heading, 1.0f, 0, 2.0f, enemy));
    EXPECT_NEAR(std::fabs(MATH_WrapAnglePi(heading - toCarrot)), 2.0f * 3.1415927f / 180.0f, 1e-5f);
    EXPECT_NE(agent->steering.x, 0.0f);

    // Within 50 of the carrot it does not steer and keeps its heading.
    enemy->position = agent->carrot;
    enemy->rotation.z = 1.25f;
    EXPECT_FALSE(agent->Steer(&heading, 1.0f, 0, 1.0f, enemy));
    EXPECT_EQ(heading, 1.25f);
}

// The wall force of a probe to the carrot, worked by hand: the wall 150
// ahead on a probe 400 long pushes 2.5 (1 - 150 / 400) along its normal.
TEST_F(SteeringTest, AWallBetweenTheEnemyAndTheCarrotPushesAlongItsNormal) {
    PathTo(Vector(0, -3000, 0));
    EXPECT_EQ(agent->WallForce(Vector(0, -400, 0), enemy->position).y, 0.0f) << "no wall yet";
    Wall();
    const Vector f = agent->WallForce(Vector(0, -400, 0), enemy->position);
    EXPECT_NEAR(f.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(f.y), 2.5f * (1.0f - 150.0f / 400.0f), 1e-4f);
    // The look-ahead follows the path beyond the carrot: a carrot short of
    // the wall still finds it.
    const Vector g = agent->WallForce(Vector(0, -100, 0), enemy->position);
    EXPECT_GT(std::fabs(g.y), 0.0f);
}

// Blocked ahead: the first hitting probe after construction blocks at once
// (the time starts huge); after a clear probe it takes more than a second
// of hits.
TEST_F(SteeringTest, TheWayAheadIsBlockedAfterASecondOfHits) {
    Wall();
    agent->CheckBlockedAhead(1.0f);
    EXPECT_TRUE(agent->blocked);
    enemy->rotation.z = 3.1415927f;  // turned away: clear
    agent->blocked = 0;
    agent->CheckBlockedAhead(1.0f);
    EXPECT_EQ(agent->blockedTime, 0.0f);
    enemy->rotation.z = 0.0f;
    for (int32_t tick = 1; tick <= 32; ++tick) {
        agent->CheckBlockedAhead(1.0f);
        if (tick <= 29) {
            EXPECT_FALSE(agent->blocked) << tick;
        }
    }
    EXPECT_TRUE(agent->blocked);
}

// A goal lies taken when some circle's centre is within twice its radius.
TEST_F(SteeringTest, AGoalIsTakenWithinTwiceACirclesRadius) {
    struct Case {
        float goalY;
        bool taken;
    };
    const Case cases[] = {{-300.0f, true}, {-699.0f, true}, {-701.0f, false}};
    agent->circleCount = 0;
    agent->AddObstacleCircle(Vector(0, -300, 0), 200, 0, 1, 1);
    ASSERT_EQ(agent->circleCount, 1);
    for (const Case& c : cases) EXPECT_EQ(agent->GoalOccupied(Vector(0, c.goalY, 0)), c.taken) << c.goalY;
}

}  // namespace

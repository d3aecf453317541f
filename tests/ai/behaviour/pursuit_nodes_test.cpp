// The route walk's steps along its route, the wedge move's score and the
// marker move's reservation, on an enemy record with hand-made tuning.
#include "ai/behaviour/nodes/pursuit_nodes.h"

#include <gtest/gtest.h>

#include "ai/behaviour/nodes/marker_nodes.h"
#include "ai/behaviour/nodes/move_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/jobs/ai_clock.h"
#include "core/util/random.h"
#include "world/game_tracker.h"
#include "tests/ai/enemy/enemy_test_kit.h"

namespace {

class PursuitNodesTest : public enemytest::EnemyFixture {
protected:
    PursuitNodesTest() {
        AI_ResetClocks();
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy();
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        r = Record(enemy);
        r->chain.current = base;
        for (int16_t& p : priorities) p = 5;
        r->tree.tables = BTPriorityTables{priorities, 64, priorities, 64};
    }
    ~PursuitNodesTest() override { r->tree.tables = BTPriorityTables{nullptr, 0, nullptr, 0}; }

    // An own route of one point of that kind, mode and wait.
    void OneRoutePoint(const Vector& at, int16_t kind, int16_t mode, int16_t wait) {
        TacticalModule& m = r->tactical;
        m.routeCount = 1;
        m.routeIndex = 0;
        m.routePoints[0] = at;
        m.routeUnits[0] = 1;
        m.routeKinds[0] = kind;
        m.routeIds[0] = mode;
        m.routeParams[0] = wait;
    }

    TuningRecord* base = nullptr;
    Instance* enemy = nullptr;
    EnemyRecord* r = nullptr;
    int16_t priorities[64];
};

// Interrupted without force, a point of kind 1 moves the route on, kind 2
// ends it and kind 0 keeps it; the retry waits the point's own time only
// for kind 1 or a forced leave.
TEST_F(PursuitNodesTest, ALeftRouteWalkStepsByThePointsKind) {
    struct Case {
        int16_t kind;
        bool forced;
        int32_t index, retry;
    };
    const Case cases[] = {
        {0, false, 0, 150}, {1, false, 1, 9}, {2, false, -1, 150}, {7, false, 1, 9},  // out of range counts as 1
        {0, true, 1, 9},    {2, true, 1, 9},
    };
    for (const Case& c : cases) {
        OneRoutePoint(Vector(500.0f, 0.0f, 0.0f), c.kind, 0, 9);
        BTNodeTacticalMove44 node;
        node.type = 44;
        node.Init(enemy);
        EXPECT_TRUE(node.Leave(enemy, &node, true, c.forced, nullptr));
        EXPECT_EQ(r->tactical.routeIndex, c.index) << "kind " << c.kind << " forced " << c.forced;
        EXPECT_EQ(node.retryDelay, c.retry) << "kind " << c.kind << " forced " << c.forced;
        EXPECT_EQ(node.left, AI_Clock);
    }
}

TEST_F(PursuitNodesTest, ARouteWalkStartedAtItsPointStepsOnInsteadOfMoving) {
    MoveStyleRecord style{{80, 120}};
    TuningTactics tactics{};
    tactics.routeStyle = &style;
    tactics.routeSpeed = -1;
    kit.Sub(base, 144, tactics);
    BTNodeTacticalMove44 node;
    node.type = 44;
    node.Init(enemy);
    struct Case {
        float x;
        int32_t index;  // after the start
        bool requested;
    };
    // The larger radius, 120, counts; only strictly inside it is arrived.
    const Case cases[] = {{100.0f, 1, false}, {119.0f, 1, false}, {120.0f, 0, true}, {400.0f, 0, true}};
    for (const Case& c : cases) {
        OneRoutePoint(Vector(c.x, 0.0f, 0.0f), 0, 0, 0);
        r->stateMachine.channels[0].pending = -1;
        r->stateMachine.channels[0].pendingPriority = -1;
        EXPECT_EQ(node.GetStartScore(enemy), -2) << c.x;
        ASSERT_TRUE(node.CanStart(enemy)) << c.x;
        node.Start(enemy);
        EXPECT_EQ(r->tactical.routeIndex, c.index) << c.x;
        EXPECT_EQ(r->stateMachine.channels[0].pending == 28, c.requested) << c.x;
    }
    // Without a move style in either tuning the walk never scores.
    tactics.routeStyle = nullptr;
    kit.Sub(base, 144, tactics);
    EXPECT_EQ(node.GetStartScore(enemy), -1);
}

TEST_F(PursuitNodesTest, TheWedgeMoveScoresOneAboveARunningCloseIn) {
    MoveStyleRecord style{};
    kit.Sub(base, 212, TuningFlank{&style, 100, 500, 10, {}, 0.0f});
    priorities[13] = 37;
    BTNodeTacticalMove13 closeIn;
    closeIn.type = 13;
    BTNodeTacticalMove30 station;
    station.type = 30;
    // The flagged event lies after the node was last entered and less
    // than its 10 seconds back.
    r->tactical.lastFlaggedActivity = AI_Clock;
    struct Case {
        BehaviourNode* active;
        int16_t expected;
    };
    const Case cases[] = {{&closeIn, 38}, {&station, -2}, {nullptr, -2}};
    BTNodeTacticalMove45 node;
    node.type = 45;
    for (const Case& c : cases) {
        r->tree.active = c.active;
        node.nextCheck = AI_Clock;
        const uint32_t seed = 12345u;
        g_randSeed = seed;
        EXPECT_EQ(node.GetStartScore(enemy), c.expected);
        // Each look draws the next one 0 to 5 seconds on.
        enemytest::RandModel model{seed};
        AiClock next;
        AI_Clock.PlusSeconds(&next, model.Next() % 6);
        EXPECT_EQ(node.nextCheck, next);
    }
    r->tree.active = nullptr;
    // Before its next look it does not score, nor draw.
    AI_Clock.PlusSeconds(&node.nextCheck, 1);
    const uint32_t seed = g_randSeed;
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    EXPECT_EQ(g_randSeed, seed);
    // Once the event lies 10 seconds back it needs an activity stamp less
    // than 10 seconds old.
    r->tactical.lastFlaggedActivity.whole -= 10 * kAiTicksPerSecond;
    struct Stamp {
        int32_t ticksBack;
        int16_t expected;
    };
    for (const Stamp& s : {Stamp{10 * int32_t(kAiTicksPerSecond), -1}, Stamp{10 * int32_t(kAiTicksPerSecond) - 1, -2}}) {
        node.nextCheck = AI_Clock;
        AiClock stamp = AI_Clock;
        stamp.whole -= uint32_t(s.ticksBack);
        *r->tactical.GetActivityStamp(20) = stamp;
        EXPECT_EQ(node.GetStartScore(enemy), s.expected) << s.ticksBack;
    }
}

TEST_F(PursuitNodesTest, TheMarkerMoveKeepsItsReservationOnlyForTheWaitAtTheMarker) {
    BTNodeMarkerWait wait;
    wait.type = 22;
    BTNodeMarkerIdle other;
    other.type = 21;
    struct Case {
        bool interrupted;
        BehaviourNode* next;
        bool kept;
    };
    const Case cases[] = {{false, &wait, true}, {true, nullptr, true}, {false, &other, false}, {false, nullptr, false}};
    for (const Case& c : cases) {
        BTNodeMarkerMove node;
        node.type = 43;
        node.to = Vector(300.0f, 0.0f, 0.0f);
        node.markerId = 17;
        node.Enter(enemy, &node, true);
        EXPECT_EQ(r->tactical.heldMarkerId, 17);
        EXPECT_EQ(r->tactical.heldMarkerPoint.x, 300.0f);
        EXPECT_TRUE(node.Leave(enemy, &node, c.interrupted, false, c.next));
        EXPECT_EQ(r->tactical.heldMarkerId, c.kept ? 17 : -1) << c.interrupted << " " << (c.next ? c.next->type : -1);
    }
}

// The back-off's delay: the lower bound plus a draw below the whole part of
// the range; a range under one second, or none, gives the lower bound and
// draws nothing.
TEST_F(PursuitNodesTest, TheBackOffsDelayDrawsBelowTheWholeSecondsOfItsRange) {
    struct Case {
        float upper, lower;
        int32_t span;  // the draw's modulus, 0 none
    };
    const Case cases[] = {{5.5f, 5.0f, 0}, {5.0f, 5.0f, 0}, {3.0f, 5.0f, 0}, {10.7f, 2.0f, 8}, {2.5f, 1.5f, 1}};
    for (const Case& c : cases) {
        TuningTactics tactics{};
        tactics.retreatDelay[0] = c.upper;
        tactics.retreatDelay[1] = c.lower;
        kit.Sub(base, 144, tactics);
        const uint32_t seed = 777u;
        g_randSeed = seed;
        BTNodeTacticalMove61 node;
        node.type = 61;
        node.Init(enemy);
        enemytest::RandModel model{seed};
        const int32_t expected = c.span ? int32_t(c.lower + float(model.Next() % c.span)) : int32_t(c.lower);
        EXPECT_EQ(node.delay, expected) << c.upper << " " << c.lower;
        if (!c.span) EXPECT_EQ(g_randSeed, seed) << c.upper << " " << c.lower;
        EXPECT_EQ(node.base, AI_Clock);
    }
}

// The pursuit heads for the seen target nearest the centre of the enemy and
// what it sees: here the target stands 1000 ahead, the centre 500. Without
// the chase flag it waits out its delay and keeps off the near distance;
// with it, it goes at once and only the too-near distance holds it back.
TEST_F(PursuitNodesTest, ThePursuitWaitsAndKeepsItsDistanceUnlessChasing) {
    Instance* seen = Enemy();
    seen->position = Vector(1000.0f, 0.0f, 0.0f, 1.0f);
    MoveStyleRecord style{{50, 50}};
    TuningTactics tactics{};
    tactics.pursuitStyle = &style;
    tactics.pursuitDelay[0] = 10;  // upper = lower: no draw
    tactics.pursuitDelay[1] = 10;
    tactics.pursuitNear = 600;
    kit.Sub(base, 144, tactics);
    struct Case {
        uint8_t chase;
        int32_t waited;   // seconds since the delay was drawn
        int16_t tooNear;
        int16_t score;
        bool starts;
    };
    const Case cases[] = {
        {0, 0, 300, -1, false}, {0, 10, 300, -2, false},  // 500 from the centre is inside 600
        {1, 0, 300, -2, true},  {1, 0, 600, -2, false},
    };
    for (const Case& c : cases) {
        tactics.pursuitTooNear = c.tooNear;
        kit.Sub(base, 144, tactics);
        BTNodeTacticalMove46 node;
        node.type = 46;
        node.Init(enemy);
        EXPECT_EQ(node.delay, 10);
        AiClock later;
        AI_Clock.PlusSeconds(&later, c.waited);
        AI_Clock = later;
        PerceptionTarget& s = r->perception.slots[0];
        s.flags = kTargetSeen | kTargetSensed | kTargetFriendly;
        s.target = InstanceRef{seen, seen->serial};
        s.position = s.point = seen->position;
        s.lastSeen = AI_Clock;
        r->chase = c.chase;
        EXPECT_EQ(node.GetStartScore(enemy), c.score) << int(c.chase) << " " << c.waited << " " << c.tooNear;
        ASSERT_EQ(node.CanStart(enemy), c.starts) << int(c.chase) << " " << c.waited << " " << c.tooNear;
        if (!c.starts) continue;
        EXPECT_EQ(node.to.x, 1000.0f);
        r->stateMachine.channels[0].pending = -1;
        node.Start(enemy);
        EXPECT_EQ(r->stateMachine.channels[0].pending, 28);
        node.Enter(enemy, &node, true);
        EXPECT_EQ(r->chase, 0);
    }
}

// The type-10 step: the player at the origin, the enemy 500 off along
// (0.6, 0.8); the step ends 1000 from her on that line. Starting counts as
// an attack of kind 8 and leaving holds every enemy back the tuned window.
TEST_F(PursuitNodesTest, TheStepOffThePlayerEndsOnTheLineFromHerAndHoldsOthersOnLeaving) {
    Instance* player = Enemy();
    player->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    enemy->position = Vector(300.0f, 400.0f, 0.0f, 1.0f);
    g_gameTracker.playerInstance = player;
    PerceptionTarget& s = r->perception.slots[0];
    s.flags = kTargetSeen | kTargetSensed | kTargetHostile;
    s.target = InstanceRef{player, player->serial};
    s.position = s.point = player->position;
    s.lastSeen = AI_Clock;
    BTNodeTacticalMove57 node;
    node.type = 57;
    EXPECT_FALSE(node.CanStart(enemy));  // no type-10 tuning
    TuningType10 t10{};
    t10.playerStep = 1000.0f;
    t10.stepWindow = 7;
    kit.Sub(base, 244, t10);
    ASSERT_TRUE(node.CanStart(enemy));
    EXPECT_NEAR(node.to.x, 600.0f, 1e-3f);
    EXPECT_NEAR(node.to.y, 800.0f, 1e-3f);
    EXPECT_EQ(INSTANCE_RefGet(&node.player), player);
    r->tactical.conditionMasks[0] = 0xFFFFFFFFu;
    r->stateMachine.channels[0].pending = -1;
    node.Start(enemy);
    EXPECT_EQ(r->stateMachine.channels[0].pending, 28);
    EXPECT_EQ(r->tactical.lastAttackKind, 8);
    EXPECT_EQ(r->tactical.conditionMasks[0], ~0x100u);
    EXPECT_TRUE(node.Leave(enemy, &node, false, false, nullptr));
    AiClock hold;
    AI_Clock.PlusSeconds(&hold, 7);
    EXPECT_EQ(AI_GlobalHoldUntil, hold);
    g_gameTracker.playerInstance = nullptr;
}

}  // namespace

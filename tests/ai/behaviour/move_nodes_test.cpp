// The tactical moves (types 4, 13, 14, 20, 24, 30) on an enemy record with
// hand-made tuning: their scores and cooldowns, the orders that override
// them, and the move requests they hand the move selector.
#include "ai/behaviour/nodes/move_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/states/enemy_state_machine.h"
#include "anim/key_tracks.h"
#include "core/util/random.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/units/unit_format.h"

namespace {

constexpr int32_t kRowWait = 4;      // priority 2
constexpr int32_t kRowPlayAnim = 5;  // priority 8

bool Same(const Vector& a, const Vector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

class MoveNodesTest : public enemytest::EnemyFixture {
protected:
    MoveNodesTest() {
        AI_ResetClocks();
        base = kit.Record(0);
        TuningTactics t{};
        t.closeInStyle = &closeIn;
        t.closeInCooldown[0] = 10;  // upper
        t.closeInCooldown[1] = 10;  // lower
        t.closeInRadius = 200;
        t.closeInGroupRadius = 300;
        t.introCooldown[0] = t.introCooldown[1] = 4;
        t.arrivalSeconds = -1;
        tactics = kit.Sub(base, 144, t);
        kit.List({base}, base);
        enemy = Enemy();
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        r = Record(enemy);
        r->chain.current = base;
        other = Enemy();
        other->position = Vector(1000.0f, 0.0f, 0.0f, 1.0f);
    }
    // `other` as the enemy's best target, seen now.
    void SeeOther() {
        PerceptionTarget& s = r->perception.slots[0];
        s.flags = kTargetSeen | kTargetSensed | kTargetHostile;
        s.target = InstanceRef{other, other->serial};
        s.point = s.position = other->position;
        s.lastSeen = AI_Clock;
    }
    // The behaviour flags that make it a free mover, which also lets it
    // reach any target.
    void FreeMover() { kit.Sub(base, 236, TuningBehaviourFlags{0x1, {}, 0}); }
    void Enter(int32_t row) {
        EnemyStateMachine& m = r->stateMachine;
        ASSERT_TRUE(ENEMY_RequestState(enemy, row));
        m.UpdateJob();
        ASSERT_EQ(m.channels[0].current, row);
    }
    const MoveChoiceRequest* Pending() const {
        const EnemyStateChannel& c = r->stateMachine.channels[0];
        return c.pending == 28 ? static_cast<const MoveChoiceRequest*>(c.pendingBlock.Data()) : nullptr;
    }

    MoveStyleRecord closeIn{{80, 90}};
    TuningRecord* base;
    TuningTactics* tactics;
    Instance* enemy;
    Instance* other;
    EnemyRecord* r;
};

// An ordered close-in scores 75 inside its cooldown and, asked with urgency
// -2, displaces a running state of priority below 5 (a wait, 2) but not one
// of 5 or more (an animation, 8). Unordered it cannot displace the wait.
TEST_F(MoveNodesTest, AnOrderedMoveStartsInItsCooldownAndOverridesBelowPriorityFive) {
    SeeOther();
    FreeMover();
    struct Case {
        int32_t running;
        bool ordered;
        int16_t score;
        bool accepted;
    };
    const Case cases[] = {
        {kRowWait, true, 75, true},
        {kRowWait, false, -1, false},
        {kRowPlayAnim, true, 75, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << (c.ordered ? " ordered" : ""));
        r->stateMachine = EnemyStateMachine(r, enemy);
        Enter(c.running);
        BTNodeTacticalMove13 node;
        node.type = 13;
        node.Init(enemy);
        ASSERT_EQ(node.cooldown, 10);
        r->orders.closeIn = c.ordered;
        EXPECT_EQ(node.GetStartScore(enemy), c.score);
        ASSERT_TRUE(node.CanStart(enemy));
        node.Start(enemy);
        EXPECT_EQ((r->stateMachine.channels[0].flags & kChannelAcceptAny) != 0, c.ordered && c.running == kRowWait);
        const MoveChoiceRequest* m = Pending();
        ASSERT_EQ(m != nullptr, c.accepted);
        if (m) {
            EXPECT_EQ(m->urgency, -2.0f);
        }
        // Entering clears the order; unordered, the cooldown opens it again.
        node.Enter(enemy, &node, true);
        EXPECT_EQ(r->orders.closeIn, 0);
        AI_AdvanceClocks(30.0f * 10.0f);
        EXPECT_EQ(node.GetStartScore(enemy), -2);
    }
    // The stance and the order lift the blocked bit; without either it
    // holds the move back.
    BTNodeTacticalMove13 node;
    node.type = 13;
    tactics->blockedKinds = 0x10;
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    r->orders.closeIn = 1;
    EXPECT_EQ(node.GetStartScore(enemy), 75);
    r->orders.closeIn = 0;
    r->tactical.meterRising = 1;
    EXPECT_EQ(node.GetStartScore(enemy), -2);
}

// Near (within 200, or within 300 with no stance or order) only a free
// mover closes in, and then only upward or downward past 200.
TEST_F(MoveNodesTest, NearTheTargetOnlyAFreeMoverClosesTheHeightGap) {
    SeeOther();
    struct Case {
        Vector target;
        bool free, ordered;
        bool starts;
        Vector to;
    };
    const Case cases[] = {
        {Vector(1000.0f, 0.0f, 0.0f, 1.0f), true, false, true, Vector(1000.0f, 0.0f, 0.0f, 1.0f)},
        {Vector(1000.0f, 0.0f, 0.0f, 1.0f), false, false, false, {}},  // cannot reach
        {Vector(150.0f, 0.0f, 0.0f, 1.0f), true, false, false, {}},
        {Vector(150.0f, 0.0f, 250.0f, 1.0f), true, false, true, Vector(0.0f, 0.0f, 250.0f, 1.0f)},
        {Vector(150.0f, 0.0f, 250.0f, 1.0f), false, false, false, {}},
        // Within the group radius but not the near one: near unless ordered.
        {Vector(250.0f, 0.0f, 0.0f, 1.0f), true, false, false, {}},
        {Vector(250.0f, 0.0f, 0.0f, 1.0f), true, true, true, Vector(250.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x << " " << c.target.z << (c.free ? " free" : ""));
        other->position = c.target;
        r->perception.slots[0].point = r->perception.slots[0].position = c.target;
        kit.Sub(base, 236, TuningBehaviourFlags{c.free ? 0x1u : 0x0u, {}, 0});
        r->orders.closeIn = c.ordered;
        BTNodeTacticalMove13 node;
        ASSERT_EQ(node.CanStart(enemy), c.starts);
        if (!c.starts) continue;
        EXPECT_EQ(node.to.x, c.to.x);
        EXPECT_EQ(node.to.y, c.to.y);
        EXPECT_EQ(node.to.z, c.to.z);
        EXPECT_EQ(node.style, &closeIn);
    }
}

TEST_F(MoveNodesTest, TheIntroWalkStandsIdleWhileItsCooldownRuns) {
    BTNodeTacticalMove14 node;
    node.type = 14;
    node.Init(enemy);
    // No wait and no order: nothing to do.
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    EXPECT_FALSE(node.CanStart(enemy));
    r->orders.intro = 5;
    EXPECT_EQ(node.GetStartScore(enemy), -2);
    // The intro is not in the enemy's unit.
    EXPECT_FALSE(node.CanStart(enemy));
    // A wait of 4 s after an accepted walk: it can start and stands idle.
    node.cooldown = 4;
    node.cooldownClock = AI_Clock;
    ASSERT_TRUE(node.CanStart(enemy));
    node.Start(enemy);
    EXPECT_EQ(r->stateMachine.channels[0].pending, 2);
    EXPECT_EQ(r->orders.intro, 5);
    AI_AdvanceClocks(30.0f * 4.0f);
    EXPECT_FALSE(node.CanStart(enemy));
    r->carrying = 1;
    EXPECT_EQ(node.GetStartScore(enemy), -1);
}

// The station walk does not start while the enemy stands inside the larger
// of its walk's two arrival radii.
TEST_F(MoveNodesTest, TheStationWalkDoesNotStartInsideTheArrivalRadius) {
    StationAnimRecord anims{};
    TuningStations stations{};
    stations.animations = &anims;
    kit.Sub(base, 60, stations);
    struct Case {
        int16_t radii[2];
        float x;
        bool starts;
    };
    const Case cases[] = {
        {{100, 150}, 149.0f, false}, {{150, 100}, 149.0f, false}, {{100, 150}, 150.0f, true},
        {{0, 0}, 0.5f, true},
    };
    BTNodeTacticalMove30 walk;
    for (const Case& c : cases) {
        anims.walk.arrivalRadii[0] = c.radii[0];
        anims.walk.arrivalRadii[1] = c.radii[1];
        r->stations = StationList(enemy);
        ASSERT_TRUE(r->stations.Add(StationEntry{Vector(c.x, 0.0f, 0.0f), Vector(), 0, 0, -1, 0}));
        r->stations.SetCurrent(0);
        EXPECT_EQ(walk.CanStart(enemy), c.starts) << c.radii[0] << " " << c.radii[1] << " " << c.x;
    }
    // Without a current station it has nowhere to go.
    r->stations = StationList(enemy);
    EXPECT_FALSE(walk.CanStart(enemy));
}

// The fields each move hands the selector, in the descriptor's order:
// handle 1 and 2 travel in the initialiser's swapped order, so a mix-up
// shows here.
TEST_F(MoveNodesTest, TheMoveDescriptorsCarryTheirFieldsInOrder) {
    SeeOther();
    FreeMover();
    enemy->position = Vector(5.0f, 6.0f, 7.0f, 1.0f);
    MoveStyleRecord ordered{{1, 2}}, stored{{3, 4}};
    StationAnimRecord anims{};
    TuningStations stations{};
    stations.animations = &anims;
    kit.Sub(base, 60, stations);
    kit.Sub(base, 156, TuningAlert{});
    ASSERT_TRUE(r->stations.Add(StationEntry{Vector(400.0f, 0.0f, 0.0f), Vector(), 0, 0, -1, 0}));
    r->stations.SetCurrent(0);
    r->tactical.SetPendingTarget(Vector(70.0f, 80.0f, 90.0f, 1.0f), 9, int32_t(PTR32_Address(&ordered)));
    r->storedMove = StoredMove{1, Vector(1.0f, 2.0f, 3.0f, 1.0f), 11, Vector(4.0f, 5.0f, 6.0f, 1.0f), 12, &stored,
                               InstanceRef{other, other->serial}};

    BTNodeTacticalMove13 closeInNode;
    BTNodeTacticalMove20 orderNode;
    BTNodeTacticalMove24 storedNode;
    BTNodeTacticalMove30 stationNode;
    struct Case {
        BehaviourNode* node;
        Vector from, to;
        int32_t fromArea, toArea;
        const void* style;
        Instance* handles[3];
        int32_t moveCode;
        float urgency;
    };
    const int32_t unit = enemy->unitId;
    const Case cases[] = {
        {&closeInNode, enemy->position, other->position, unit, other->unitId, &closeIn, {nullptr, nullptr, other}, 3,
         -1.0f},
        {&orderNode, enemy->position, Vector(70.0f, 80.0f, 90.0f, 1.0f), unit, 9, &ordered, {}, 1, -2.0f},
        {&storedNode, Vector(1.0f, 2.0f, 3.0f, 1.0f), Vector(4.0f, 5.0f, 6.0f, 1.0f), 11, 12, &stored,
         {nullptr, other, nullptr}, 0, -1.0f},
        {&stationNode, enemy->position, Vector(400.0f, 0.0f, 0.0f), unit, unit, &anims.walk, {}, 0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        r->stateMachine = EnemyStateMachine(r, enemy);
        ASSERT_NE(c.node->GetStartScore(enemy), -1);
        ASSERT_TRUE(c.node->CanStart(enemy));
        c.node->Start(enemy);
        const MoveChoiceRequest* m = Pending();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Same(m->from, c.from));
        EXPECT_TRUE(Same(m->to, c.to));
        EXPECT_EQ(m->fromArea, c.fromArea);
        EXPECT_EQ(m->toArea, c.toArea);
        EXPECT_EQ(m->style, c.style);
        EXPECT_EQ(m->limitA, -1.0f);
        EXPECT_EQ(m->limitB, -1.0f);
        EXPECT_EQ(m->handle1.instance, c.handles[0]);
        EXPECT_EQ(m->handle2.instance, c.handles[1]);
        EXPECT_EQ(m->handle3.instance, c.handles[2]);
        EXPECT_EQ(m->moveCode, c.moveCode);
        const uint8_t flags[5] = {0, 1, 1, 0, 1};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(m->flags[k], flags[k]) << k;
        EXPECT_EQ(m->urgency, c.urgency);
        EXPECT_EQ(m->side, 0.0f);
        EXPECT_EQ(m->holdTime, -1);
    }
    // The order is used up when its move is entered.
    orderNode.Enter(enemy, &orderNode, true);
    EXPECT_EQ(r->tactical.pendingFlag, 0);
    EXPECT_EQ(orderNode.GetStartScore(enemy), -1);
}

// The pick near the target (type 16): ordered, it scores 75 in its
// cooldown and asks with urgency -2; it runs for its cooldown plus the hold
// of the order's override record while the order stands, of the tactical
// tuning once entering used the order up.
TEST_F(MoveNodesTest, ThePickNearTheTargetRunsForTheHoldOfItsTuning) {
    LocomotionRecord walk{};
    walk.style = MoveStyleRecord{{10, 20}};
    tactics->locomotion = &walk;
    const MoveStyleRecord* pick = &walk.style;
    tactics->pickCooldown[0] = tactics->pickCooldown[1] = 2;
    tactics->pickHold = 1;
    SeeOther();
    Enter(kRowWait);

    BTNodeTacticalMove16 node;
    node.type = 16;
    node.Init(enemy);
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    const TuningPickTimes overrideTimes{{}, {0, 0}, 5};
    r->orders.pick = 1;
    r->orders.pickCompanions[0] = 1;
    r->orders.pickTuning = reinterpret_cast<const uint8_t*>(&overrideTimes);
    EXPECT_EQ(node.GetStartScore(enemy), 75);
    // The point as its can-start would have planned it.
    node.from = enemy->position;
    node.to = Vector(900.0f, 300.0f, 0.0f, 1.0f);
    node.toArea = other->unitId;
    node.style = pick;
    node.Start(enemy);
    const MoveChoiceRequest* m = Pending();
    ASSERT_NE(m, nullptr) << "the ordered pick displaces the wait";
    EXPECT_TRUE(Same(m->to, node.to));
    EXPECT_EQ(m->style, pick);
    EXPECT_EQ(m->moveCode, 1);
    EXPECT_EQ(m->urgency, -2.0f);
    // 2 s of cooldown and the override's 5.
    AI_AdvanceClocks(30.0f * 6.5f);
    EXPECT_TRUE(node.CanContinue(enemy));
    AI_AdvanceClocks(30.0f * 0.5f);
    EXPECT_FALSE(node.CanContinue(enemy));
    node.Enter(enemy, &node, true);
    EXPECT_EQ(r->orders.pick, 0);
    EXPECT_EQ(r->orders.pickCompanions[0], 0);
    EXPECT_EQ(r->orders.pickTuning, nullptr);
    // Its own hold of 1 s after a fresh cooldown.
    EXPECT_TRUE(node.Leave(enemy, &node, false, false, nullptr));
    EXPECT_EQ(r->lastMove.moveCode, 1);
    AI_AdvanceClocks(30.0f * 2.5f);
    EXPECT_TRUE(node.CanContinue(enemy));
    AI_AdvanceClocks(30.0f * 0.5f);
    EXPECT_FALSE(node.CanContinue(enemy));
    // A lost target gives nothing to pick around; the blocked bit holds an
    // unordered pick back.
    r->perception.slots[0].flags |= kTargetLost;
    EXPECT_FALSE(node.CanStart(enemy));
    tactics->blockedKinds = 0x1;
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    r->orders.pick = 1;
    EXPECT_EQ(node.GetStartScore(enemy), 75);
}

// The spline follow (type 27) on a straight track of 100 units over 10
// frames: starting sets the track playing and asks to walk to where one
// frame takes it; each continue moves the running move's destination on
// by another frame.
TEST_F(MoveNodesTest, TheSplineFollowKeepsTheMoveDestinationOnTheTrack) {
    struct alignas(16) Track {
        VectorTrack header;
        VectorKey keys[2];
    } track{};
    track.header.count = 2;
    track.header.length = 10.0f;
    // Hermite tangents of the straight segment: the whole step per segment.
    track.keys[0] = VectorKey{Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(100.0f, 0.0f, 0.0f, 0.0f), Vector(), 0.0f, 10.0f,
                              100.0f, 0.1f};
    track.keys[1] = VectorKey{Vector(100.0f, 0.0f, 0.0f, 1.0f), Vector(), Vector(100.0f, 0.0f, 0.0f, 0.0f), 10.0f,
                              10.0f, 0.0f, 0.0f};
    alignas(16) SplineSet set{};
    set.position = &track.header;
    Intro intro{};
    g_gameTracker.timeMult = 1.0f;

    BTNodeTacticalMove27 node;
    EXPECT_EQ(node.GetStartScore(enemy), -1) << "no intro";
    enemy->intro = &intro;
    EXPECT_EQ(node.GetStartScore(enemy), -1) << "an intro without a spline";
    intro.splineSet = &set;
    EXPECT_EQ(node.GetStartScore(enemy), -2);
    node.Start(enemy);
    EXPECT_EQ(track.header.flags & kTrackModeMask, kTrackPlayWrap);
    const MoveChoiceRequest* m = Pending();
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->to.x, 10.0f, 1e-4f);
    EXPECT_EQ(m->style, &closeIn);
    EXPECT_EQ(m->moveCode, 3);
    EXPECT_EQ(m->fromArea, enemy->unitId);
    EXPECT_EQ(m->toArea, enemy->unitId);
    node.Continue(enemy);
    EXPECT_NEAR(r->moveDestination.x, 20.0f, 1e-4f);
    node.Continue(enemy);
    EXPECT_NEAR(r->moveDestination.x, 30.0f, 1e-4f);
    enemy->intro = nullptr;
}

// An ordered move runs until its timeout passes, or, with a negative
// timeout, until something else wins.
TEST_F(MoveNodesTest, AnOrderedMoveRunsUntilItsTimeout) {
    BTNodeTacticalMove20 node;
    tactics->arrivalSeconds = -1;
    node.Enter(enemy, &node, true);
    AI_AdvanceClocks(30.0f * 1000.0f);
    EXPECT_TRUE(node.CanContinue(enemy));
    tactics->arrivalSeconds = 3;
    node.Enter(enemy, &node, true);
    AI_AdvanceClocks(30.0f * 3.0f);
    EXPECT_TRUE(node.CanContinue(enemy));
    AI_AdvanceClocks(0.5f);
    EXPECT_FALSE(node.CanContinue(enemy));
}

// The leave draws the next cooldown between the tuned bounds and notes
// where the move went.
TEST_F(MoveNodesTest, TheCloseInDrawsItsCooldownAndNotesTheMoveWhenItEnds) {
    struct Case {
        int16_t upper, lower;
        uint32_t seed;
    };
    const Case cases[] = {{20, 5, 3u}, {5, 5, 4u}, {2, 6, 5u}};
    BTNodeTacticalMove13 node;
    node.to = Vector(30.0f, 40.0f, 50.0f, 1.0f);
    node.toArea = 8;
    for (const Case& c : cases) {
        tactics->closeInCooldown[0] = c.upper;
        tactics->closeInCooldown[1] = c.lower;
        g_randSeed = c.seed;
        enemytest::RandModel rand{c.seed};
        const int32_t expected = c.lower < c.upper ? c.lower + rand.Next() % (c.upper - c.lower) : c.lower;
        EXPECT_TRUE(node.Leave(enemy, &node, false, false, nullptr));
        EXPECT_EQ(node.cooldown, expected);
        EXPECT_EQ(node.cooldownClock, AI_Clock);
        // The redraw message changes it the same way and is not taken.
        g_randSeed = c.seed;
        node.cooldown = -7;
        EXPECT_FALSE(node.HandleMessage(enemy, kMsgRedrawMoveCooldown, nullptr));
        EXPECT_EQ(node.cooldown, expected);
    }
    EXPECT_TRUE(Same(r->lastMove.to, node.to));
    EXPECT_EQ(r->lastMove.toArea, 8);
    EXPECT_EQ(r->lastMove.index, -1);
    EXPECT_EQ(r->lastMove.moveCode, 3);
}

// The move beside a second target: the best target at B = (1000, 0, 0), a
// second (marked) target at P = B + V, the tuned offset O. The goal keeps O
// from P once O, lengthened along its y to the length of V, is turned about
// the vertical onto V: P - R(O). Without such a lengthening (|V| below the
// length of O across y, d < 0) or when O would have to shorten (t < 0) the
// move does not start.
class MoveBesideTest : public MoveNodesTest {
protected:
    MoveBesideTest() {
        tactics->besideBand[0] = 500.0f;
        tactics->besideBand[1] = 1500.0f;
        tactics->besideRange = 5000;
        r->tactical.conditionMasks[0] = 1u << 11;
        SeeOther();
    }
    // A marked object the enemy sees, in slot i, at the point.
    Instance* Marked(int32_t i, const Vector& at, uint32_t extra = 0) {
        Instance* object = Enemy();
        object->position = at;
        PerceptionTarget& s = r->perception.slots[i];
        s.flags = kTargetSeen | kTargetSensed | kTargetMarkedObject | extra;
        s.target = InstanceRef{object, object->serial};
        s.point = s.position = at;
        s.lastSeen = AI_Clock;
        return object;
    }
    void Offset(float x, float y, float z) {
        tactics->approachOffset[0] = x;
        tactics->approachOffset[1] = y;
        tactics->approachOffset[2] = z;
    }
};

TEST_F(MoveBesideTest, TheGoalKeepsTheOffsetTurnedOntoTheLineFromTheFirstTarget) {
    struct Case {
        float o[3];
        float v[2];
        bool starts;
    };
    const Case cases[] = {
        {{0, 600, 0}, {1000, 0}, true},
        {{300, 400, 0}, {0, 1000}, true},
        {{-200, 100, 0}, {-600, 800}, true},
        {{2000, 0, 0}, {1000, 0}, false},  // d < 0
        {{0, 1500, 0}, {1000, 0}, false},  // t < 0
    };
    const Vector b = other->position;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "O (" << c.o[0] << ", " << c.o[1] << ") V (" << c.v[0] << ", " << c.v[1]
                                        << ")");
        const Vector p(b.x + c.v[0], b.y + c.v[1], b.z, 1.0f);
        Instance* second = Marked(1, p);
        Offset(c.o[0], c.o[1], c.o[2]);
        BTNodeTacticalMove04 node;
        node.type = 4;
        ASSERT_EQ(node.CanStart(enemy), c.starts);
        if (!c.starts) continue;
        // O' = (Ox, sqrt(|V|^2 - Ox^2), 0); R turns it onto V.
        const float vLength = std::hypot(c.v[0], c.v[1]);
        const float turn = std::atan2(c.v[1], c.v[0]) -
                           std::atan2(std::sqrt(vLength * vLength - c.o[0] * c.o[0]), c.o[0]);
        const float rx = c.o[0] * std::cos(turn) - c.o[1] * std::sin(turn);
        const float ry = c.o[0] * std::sin(turn) + c.o[1] * std::cos(turn);
        EXPECT_NEAR(node.to.x, p.x - rx, 0.05f);
        EXPECT_NEAR(node.to.y, p.y - ry, 0.05f);
        EXPECT_EQ(node.to.z, b.z);
        EXPECT_EQ(INSTANCE_RefGet(&node.targetHandle), second);
        EXPECT_EQ(INSTANCE_RefGet(&r->orders.besideTarget), other);
    }
}

// Among the marked objects it sees, the second target lies within the band
// of the first (3D distance), the nearest to the enemy in the plane; one
// lost from view only when no other is, and then the move refuses it; one
// outside the band only when none is in it.
TEST_F(MoveBesideTest, TheSecondTargetIsTheNearestMarkedObjectInTheBand) {
    Offset(0.0f, 600.0f, 0.0f);
    const Vector b = other->position;
    // Out of the band though nearest the enemy: 1600 from B.
    Instance* outside = Marked(1, Vector(b.x - 1600.0f, b.y, b.z, 1.0f));
    Marked(2, Vector(b.x, b.y - 1400.0f, b.z, 1.0f));
    Instance* inBand = Marked(3, Vector(b.x, b.y + 900.0f, b.z, 1.0f));
    // In the band and nearer still, but lost.
    Instance* lost = Marked(4, Vector(b.x - 700.0f, b.y, b.z, 1.0f), kTargetLost);
    BTNodeTacticalMove04 node;
    node.type = 4;
    EXPECT_EQ(r->perception.GetBestMarkedObject(500.0f, 1500.0f, other, 0x7fffffff)->Target(), inBand);
    ASSERT_TRUE(node.CanStart(enemy));
    EXPECT_EQ(INSTANCE_RefGet(&node.targetHandle), inBand);
    // Without the clear ones in the band only the lost one is found, and the
    // move does not take it.
    r->perception.slots[2].flags = 0;
    r->perception.slots[3].flags = 0;
    EXPECT_EQ(r->perception.GetBestMarkedObject(500.0f, 1500.0f, other, 0x7fffffff)->Target(), lost);
    EXPECT_FALSE(node.CanStart(enemy));
    // Without any in the band the nearest one outside it is taken.
    r->perception.slots[4].flags = 0;
    EXPECT_EQ(r->perception.GetBestMarkedObject(500.0f, 1500.0f, other, 0x7fffffff)->Target(), outside);
    r->perception.slots[1].flags = 0;
    EXPECT_EQ(r->perception.GetBestMarkedObject(500.0f, 1500.0f, other, 0x7fffffff), nullptr);
    EXPECT_FALSE(node.CanStart(enemy));
}

// Started, it spends attack kind 11 and asks for the move with the second
// target as its first handle; it interrupts the tree once the carry
// tuning's seconds (+68) have run.
TEST_F(MoveBesideTest, TheMoveSpendsItsAttackKindAndEndsAfterItsSeconds) {
    Offset(0.0f, 600.0f, 0.0f);
    Instance* second = Marked(1, Vector(2000.0f, 0.0f, 0.0f, 1.0f));
    struct Bytes {
        uint8_t b[kCarryTuningSize];
    } carry{};
    const int16_t seconds = 4;
    memcpy(&carry.b[kCarryBesideSeconds], &seconds, 2);
    kit.Sub(base, 224, carry);
    BTNodeTacticalMove04 node;
    node.type = 4;
    ASSERT_TRUE(node.CanStart(enemy));
    node.Start(enemy);
    const MoveChoiceRequest* m = Pending();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(INSTANCE_RefGet(&m->handle1), second);
    EXPECT_EQ(r->tactical.lastAttackKind, 11);
    EXPECT_EQ(r->tactical.conditionMasks[0] & (1u << 11), 0u);
    EXPECT_FALSE(node.CanStart(enemy));
    r->tree.flags = 0;
    AI_AdvanceClocks(30.0f * 4.0f - 1.0f);
    node.Continue(enemy);
    EXPECT_EQ(r->tree.flags & kBTInterrupted, 0u);
    AI_AdvanceClocks(1.0f);
    node.Continue(enemy);
    EXPECT_NE(r->tree.flags & kBTInterrupted, 0u);
}

}  // namespace

// The stimulus response, the go-to-marker orders and the marker route's
// claim, on an enemy record with hand-made tuning.
#include "ai/behaviour/nodes/marker_nodes.h"

#include <gtest/gtest.h>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_groups.h"
#include "ai/jobs/ai_clock.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

// Every test here starts from one enemy whose tuning is a single base record without sub-records.
// A test hangs what it needs on base by offset (180 for the stimulus responses, 168 for the
// go-to-marker styles), so leaving one out tests the case of missing tuning.
class MarkerNodesTest : public enemytest::EnemyFixture {
protected:
    MarkerNodesTest() {
        AI_ResetClocks();
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy();
        r = Record(enemy);
        // The enemy's chain has to point at base, or the sub-records that the tests attach to it
        // would not be the tuning in force.
        r->chain.current = base;
        r->stateMachine.channels[0].current = -1;
    }
    // The game flags are global and outlive the fixture. Clearing them here keeps a
    // scripted-control bit from leaking into the next test, even when an ASSERT ends a test early.
    ~MarkerNodesTest() override { g_gameTracker.gameFlags = 0; }

    // Response word i answers with kind 100 + i.
    void NumberedResponses() {
        TuningAttacks t{};
        for (int32_t i = 0; i < 12; ++i) t.responseKinds[i] = 100 + i;
        kit.Sub(base, 180, t);
    }

    TuningRecord* base = nullptr;
    Instance* enemy = nullptr;
    EnemyRecord* r = nullptr;
};

TEST_F(MarkerNodesTest, TheFirstStimulusBitInTheAnsweringOrderPicksTheResponse) {
    EXPECT_EQ(ENEMY_PickStimulusResponse(enemy), 0);  // no tuning
    NumberedResponses();
    struct Case {
        uint32_t flags;
        int32_t expected;
    };
    // Most cases set two bits to show which one wins. 0x1 alone answers with word 5, so 101 for
    // 0x1 | 0x80 must come from 0x80. The order is not that of the words: 0x400 | 0x1 gives 108,
    // so word 8 is asked before word 5.
    const Case cases[] = {
        {0x1 | 0x80, 101},      // 0x80 comes before scripted control
        {0x1, 105},
        {0x40 | 0x8, 100},
        {0x8 | 0x10, 103},
        {0x10 | 0x200, 104},
        {0x400 | 0x1, 108},
        {0x800 | 0x1000, 109},
        {0x2000, 111},
        {0x100 | 0x40, 102},
        {0x2 | 0x4 | 0x20, 0},  // no stimulus among them
        {0, 0},
    };
    for (const Case& c : cases) {
        r->flags = c.flags;
        EXPECT_EQ(ENEMY_PickStimulusResponse(enemy), c.expected) << std::hex << c.flags;
    }
}

// Kinds 3, 7 and 8 score, but only leave their order and fail.
TEST_F(MarkerNodesTest, OrderingResponsesLeaveTheirOrderAndNeverStart) {
    BTNodeInvestigate node;
    node.type = 5;
    node.Init(enemy);
    for (const int32_t kind : {3, 7, 8}) {
        r->orders = TacticalOrders{};
        // The 9 is a marker value: kind 8 has to clear it to 0 along with setting its pick order,
        // while kinds 3 and 7 must leave it alone.
        r->orders.pickCompanions[0] = 9;
        r->responseOrder7 = 0;
        TuningAttacks t{};
        t.responseKinds[5] = kind;  // bit 0x1
        kit.Sub(base, 180, t);
        r->flags = 0x1;
        // The score does not reveal the refusal. It is -2 here and also for kind 4 below, so only
        // CanStart tells the two sorts of response apart.
        EXPECT_EQ(node.GetStartScore(enemy), -2) << kind;
        EXPECT_FALSE(node.CanStart(enemy)) << kind;
        EXPECT_EQ(r->orders.closeIn, kind == 3 ? 1 : 0);
        EXPECT_EQ(r->responseOrder7, kind == 7 ? 1 : 0);
        EXPECT_EQ(r->orders.pick, kind == 8 ? 1 : 0);
        EXPECT_EQ(r->orders.pickCompanions[0], kind == 8 ? 0 : 9);
    }
    // A response the node carries out itself starts.
    TuningAttacks t{};
    t.responseKinds[5] = 4;
    kit.Sub(base, 180, t);
    EXPECT_EQ(node.GetStartScore(enemy), -2);
    EXPECT_TRUE(node.CanStart(enemy));
    // The tuning still holds kind 4, so the drop to -1 comes from the missing stimulus alone.
    r->flags = 0;
    EXPECT_EQ(node.GetStartScore(enemy), -1);
}

TEST_F(MarkerNodesTest, TheStimulusResponseWaitsForStaggersSignalsAndMoves) {
    NumberedResponses();
    r->flags = 0x80;
    BTNodeInvestigate node;
    node.type = 5;
    struct Case {
        int32_t row;
        bool whileMoving;
        int16_t expected;
    };
    // Only row 28 depends on the tuning flag: -1 without it, -2 with it. Rows 38 and 39 hold the
    // response back even with the flag set, and 44 does so while its neighbour 45 does not.
    const Case cases[] = {
        {-1, false, -2}, {38, true, -1}, {39, true, -1}, {28, false, -1}, {28, true, -2}, {44, false, -1},
        {45, false, -2},
    };
    for (const Case& c : cases) {
        TuningAttacks t{};
        // The flag shares its record with the response kinds, so each new record needs the kinds
        // again; otherwise bit 0x80 would find kind 0 and pick no response.
        for (int32_t i = 0; i < 12; ++i) t.responseKinds[i] = 100 + i;
        t.respondWhileMoving = c.whileMoving;
        kit.Sub(base, 180, t);
        r->stateMachine.channels[0].current = c.row;
        EXPECT_EQ(node.GetStartScore(enemy), c.expected) << "row " << c.row << " moving " << c.whileMoving;
    }
}

TEST_F(MarkerNodesTest, GoToMarkerOrdersOutrankEverythingWhileScripted) {
    MoveStyleRecord walk{}, run{};
    kit.Sub(base, 168, TuningGoToMarker{&walk, &run});
    BTNodeGoToMarker node;
    node.type = 10;
    node.Init(enemy);
    struct Case {
        bool ordered;
        uint32_t gameFlags, recordFlags;
        int16_t expected;
    };
    // Scripted control adds 1000, whether it comes from game flag 0x4000 or record flag 0x1, and
    // an order adds its own priority: 1000 + 40 = 1040. With neither, the score is -1.
    const Case cases[] = {
        {false, 0, 0, -1},        {false, 0x4000, 0, 1000}, {false, 0, 0x1, 1000},
        {true, 0, 0, 40},         {true, 0x4000, 0, 1040},  {true, 0, 0x1, 1040},
    };
    for (const Case& c : cases) {
        node.Init(enemy);
        if (c.ordered) {
            // The first field is the marker id and the last the priority, as the checks on the
            // walk order below show.
            const MarkerOrder order{12, 1, 0, 40};
            ASSERT_TRUE(node.HandleMessage(enemy, kMsgGoToMarkerRun, &order));
            EXPECT_EQ(node.moveStyle, &run);
        }
        g_gameTracker.gameFlags = c.gameFlags;
        r->flags = c.recordFlags;
        EXPECT_EQ(node.GetStartScore(enemy), c.expected) << c.ordered << " " << c.gameFlags << " " << c.recordFlags;
        EXPECT_EQ(node.GetContinueScore(enemy), c.expected);
    }
    // An ordered marker that no loaded unit holds cancels the order.
    g_gameTracker.gameFlags = 0;
    // The last case's order still stands, so with both scripted bits cleared it is the only reason
    // left to go.
    r->flags = 0;
    EXPECT_FALSE(node.CanStart(enemy));
    EXPECT_EQ(node.ordered, 0);
    const MarkerOrder walkOrder{12, 1, 0, 7};
    EXPECT_TRUE(node.HandleMessage(enemy, kMsgGoToMarkerWalk, &walkOrder));
    EXPECT_EQ(node.moveStyle, &walk);
    EXPECT_EQ(node.markerId, 12);
    EXPECT_EQ(node.orderPriority, 7);
    EXPECT_TRUE(node.Leave(enemy, &node, false, false, nullptr));
    EXPECT_EQ(node.ordered, 0);
    EXPECT_FALSE(node.HandleMessage(enemy, 0x4003B, &walkOrder)) << "a code between the two orders";
}

// With no sub-record at 168 there is no walk or run style to take, so the message is refused and
// leaves no order behind.
TEST_F(MarkerNodesTest, GoToMarkerOrdersNeedTheirTuning) {
    BTNodeGoToMarker node;
    node.Init(enemy);
    const MarkerOrder order{12, 1, 0, 40};
    EXPECT_FALSE(node.HandleMessage(enemy, kMsgGoToMarkerWalk, &order));
    EXPECT_EQ(node.ordered, 0);
    EXPECT_EQ(node.GetStartScore(enemy), -1);
}

// The route to a claimed marker hands the claim to the wait there; any
// other leave gives it up. Either way the enemy stops walking.
TEST_F(MarkerNodesTest, TheMarkerRouteKeepsItsClaimOnlyForTheWaitAtTheMarker) {
    // Entering the route counts the enemy in its group's marker use, so the groups must exist
    // before the first Enter.
    AI_CreateEnemyGroups();
    r->group.group = 3;
    BTNodeMarkerWait wait;
    wait.type = 22;
    BTNodeMarkerIdle other;
    other.type = 21;
    struct Case {
        const char* what;
        bool interrupted;
        BehaviourNode* next;
        bool kept;
    };
    // An interruption alone does not keep the claim: it is kept with no next leaf but lost when
    // another leaf follows. An ordinary end with no next leaf loses it too.
    const Case cases[] = {
        {"to the wait", false, &wait, true},
        {"interrupted with no next leaf", true, nullptr, true},
        {"to another leaf", false, &other, false},
        {"interrupted toward another leaf", true, &other, false},
        {"ended with no next leaf", false, nullptr, false},
    };
    for (const Case& c : cases) {
        BTNodeMarkerRoute route;
        route.type = 9;
        route.Init(enemy);
        // The destination is filled in by hand, in place of a CanStart that would have to find a
        // marker.
        route.destination = BTNodeMarkerRoute::kClaimedMarker;
        route.to = Vector(500.0f, 0.0f, 0.0f);
        route.markerId = 14;
        route.Enter(enemy, &route, true);
        EXPECT_EQ(r->tactical.heldMarkerId, 14) << c.what;
        EXPECT_EQ(g_enemyGroups->groups[3].markerUse.walkers, 1) << c.what;
        EXPECT_TRUE(route.Leave(enemy, &route, c.interrupted, false, c.next));
        EXPECT_EQ(r->tactical.heldMarkerId, c.kept ? 14 : -1) << c.what;
        EXPECT_EQ(r->tactical.heldMarkerFlag, c.kept ? 1 : 0) << c.what;
        // The walker count goes from 1 back to 0 even where marker 14 stays held, so a kept claim
        // no longer counts as a walk.
        EXPECT_EQ(g_enemyGroups->groups[3].markerUse.walkers, 0) << c.what;
    }
    // The loop above uses only EXPECT, so a failed case still reaches this and the global groups
    // do not carry over into another test.
    AI_DestroyEnemyGroups();
}

}  // namespace

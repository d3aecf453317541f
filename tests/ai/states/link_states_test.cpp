// Crossing navigation links: the take-off, the ballistic flight and the
// landing, on one kit-built enemy over a flat floor.
#include <cmath>
#include <vector>

#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/classes/link_states.h"
#include "ai/states/follow_module.h"
#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

class LinkStatesTest : public enemytest::EnemyFixture {
protected:
    LinkStatesTest() {
        PHYS_CreateGameWorld();
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy();
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        r = Record(enemy);
        r->chain.current = base;
        r->health = 100.0f;
        r->follow.flags = kFollowOnGround;
        move = MoveData{};
        move.leapAnims[0] = Anim(1);
        move.leapAnims[1] = Anim(2);
        move.leapAnims[2] = Anim(3);
        move.traverseBAnims[0] = Anim(4);
        move.traverseBAnims[1] = Anim(5);
        move.traverseBAnims[2] = Anim(6);
    }
    ~LinkStatesTest() override {
        if (enemy->characterProxy) ENEMY_DestroyCollisionProxy(enemy);
        PHYS_DestroyGameWorld();
    }
    // One frame: requests and states, then the floor at z 0 the follow job
    // would find under an enemy that is not rising, then the clock.
    void Frame() {
        EnemyStateMachine& m = r->stateMachine;
        m.UpdateJob();
        if (rows.empty() || rows.back() != m.channels[0].current) rows.push_back(m.channels[0].current);
        m.AnimJob();
        if (enemy->position.z <= 0.0f && enemy->velocity.z <= 0.0f) {
            if (!(r->follow.flags & kFollowOnGround) && !touched) {
                touchdown = enemy->position;
                touched = true;
            }
            enemy->position.z = 0.0f;
            r->follow.flags |= kFollowOnGround;
        } else {
            r->follow.flags &= ~kFollowOnGround;
        }
        AI_AdvanceClocks(1.0f);
    }
    // The take-off of the row, on the move block the walk left (its move
    // data), then the end of the take-off animation.
    void TakeOff(int32_t row, const Vector& start, const Vector& end) {
        stateblock::TwoPoints link{start, end};
        const StateParams p{&link, 19};
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, row, row == kStateRowLeapPrepare ? nullptr : &p));
        Frame();
        ASSERT_EQ(r->stateMachine.channels[0].current, row);
        touched = false;
        static_cast<stateblock::Move*>(ENEMY_GetStateBlock(enemy, 0))->moveData = &move;
        const uint32_t ended[2] = {kMsgAnimEnd, 0};
        r->stateMachine.DispatchMessage(enemy, ended);
    }
    int32_t FlightTicks(int32_t limit) {
        for (int32_t i = 0; i < limit; ++i) {
            Frame();
            if (touched) return i + 1;
        }
        return -1;
    }

    TuningRecord* base;
    Instance* enemy;
    EnemyRecord* r;
    MoveData move;
    std::vector<int32_t> rows;
    Vector touchdown;
    bool touched = false;
};

// Between points at the same height the hop lasts f / g ticks and comes
// down on the end: 300 units at 10 a tick is 30 ticks.
TEST_F(LinkStatesTest, TraversalBAtEqualHeightsLandsOnTheEnd) {
    struct Case {
        Vector end;
        float speed;
        int32_t ticks;
    };
    const Case cases[] = {{Vector(300.0f, 0.0f, 0.0f), 10.0f, 30}, {Vector(0.0f, -240.0f, 0.0f), 8.0f, 30},
                          {Vector(120.0f, 160.0f, 0.0f), 20.0f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        rows.clear();
        move.traverseBSpeed = c.speed;
        TakeOff(kStateRowTraverseBPrepare, Vector(0.0f, 0.0f, 0.0f), c.end);
        EXPECT_EQ(FlightTicks(100), c.ticks);
        EXPECT_NEAR(touchdown.x, c.end.x, 1e-2f);
        EXPECT_NEAR(touchdown.y, c.end.y, 1e-2f);
        EXPECT_NEAR(touchdown.z, 0.0f, 1e-2f);
        Frame();
        Frame();
        EXPECT_EQ(rows, (std::vector<int32_t>{kStateRowTraverseBPrepare, kStateRowTraverseB, kStateRowTraverseBLand}));
        EXPECT_FALSE(r->follow.flags & kFollowNoGroundProbe) << "the crossing ends with the flight";
    }
}

// A hop of no length or no speed cannot be flown: it lands at once, where
// it stands, with no velocity of NaNs.
TEST_F(LinkStatesTest, TraversalBWithoutDistanceOrSpeedLandsAtOnce) {
    struct Case {
        Vector end;
        float speed;
    };
    const Case cases[] = {{Vector(0.5f, 0.0f, 200.0f), 10.0f}, {Vector(300.0f, 0.0f, 0.0f), 0.0f},
                          {Vector(300.0f, 0.0f, 0.0f), -4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        rows.clear();
        move.traverseBSpeed = c.speed;
        TakeOff(kStateRowTraverseBPrepare, Vector(0.0f, 0.0f, 0.0f), c.end);
        Frame();
        Frame();
        EXPECT_EQ(rows, (std::vector<int32_t>{kStateRowTraverseBPrepare, kStateRowTraverseB, kStateRowTraverseBLand}));
        EXPECT_TRUE(std::isfinite(enemy->position.x) && std::isfinite(enemy->position.z));
        EXPECT_NEAR(enemy->position.x, 0.0f, 1e-4f);
    }
}

// Without a movement before it the leap has no velocity: the enemy falls
// straight down under the leap's acceleration (200 units at 4 a tick squared
// in 10 ticks) and lands.
TEST_F(LinkStatesTest, ALeapWithoutPriorMotionOnlyFalls) {
    move.leapGravity = -4.0f;
    move.leapSpeedMost = -1.0f;
    enemy->position = Vector(50.0f, 60.0f, 200.0f, 1.0f);
    r->follow.flags = 0;
    TakeOff(kStateRowLeapPrepare, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(FlightTicks(100), 10);
    EXPECT_FLOAT_EQ(touchdown.x, 50.0f);
    EXPECT_FLOAT_EQ(touchdown.y, 60.0f);
    Frame();
    Frame();
    EXPECT_EQ(rows, (std::vector<int32_t>{kStateRowLeapPrepare, kStateRowLeap, kStateRowLeapLand}));
}

// The traversal flattens the proxy while it flies; it stands at its full
// height again afterwards, also when the enemy dies in the air (448 tall
// with radius 100 when untuned: a length of 248).
TEST_F(LinkStatesTest, TheProxyHeightComesBackAfterADeathInFlight) {
    ENEMY_CreateCollisionProxy(enemy);
    ASSERT_NE(enemy->characterProxy, nullptr);
    move.traverseBSpeed = 10.0f;
    TakeOff(kStateRowTraverseBPrepare, Vector(0.0f, 0.0f, 0.0f), Vector(300.0f, 0.0f, 0.0f));
    Frame();
    Frame();
    ASSERT_EQ(r->stateMachine.channels[0].current, kStateRowTraverseB);
    EXPECT_FLOAT_EQ(enemy->characterProxy->requestedLength, 1.0f);
    r->health = 0.0f;
    Frame();
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowAirborne);
    EXPECT_FLOAT_EQ(enemy->characterProxy->requestedRadius, 100.0f);
    EXPECT_FLOAT_EQ(enemy->characterProxy->requestedLength, 248.0f);
}

}  // namespace

#include "ai/behaviour/state_requests.h"

#include <cmath>

#include "ai/states/enemy_state_machine.h"
#include "ai/enemy/enemy_data_format.h"
#include "core/math/angles.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"

namespace {

class StateRequestTest : public enemytest::EnemyFixture {
protected:
    StateRequestTest() {
        AI_ResetClocks();
        enemy = Enemy();
        machine = &Record(enemy)->stateMachine;
    }
    // One frame of the machine as the enemy's process handler runs it.
    void Frame() {
        machine->UpdateJob();
        AI_AdvanceClocks(1.0f);
        machine->AnimJob();
    }
    void Enter(int32_t row) {
        ASSERT_TRUE(ENEMY_RequestState(enemy, row));
        machine->UpdateJob();
        ASSERT_EQ(machine->channels[0].current, row);
    }
    Instance* enemy;
    EnemyStateMachine* machine;
};

// Priorities come from the registry's rows: wait 2, play 8, stand 1,
// stand-turn 1, timed hold 5.
TEST_F(StateRequestTest, RequestsAreArbitratedByTheRowsPriorities) {
    struct Case {
        const char* what;
        int32_t current;   // -1 empty
        bool acceptAny;
        int32_t pending;   // -1 none
        int32_t row;
        bool accepted;
    } cases[] = {
        {"empty channel takes anything", -1, false, -1, 2, true},
        {"equal to the hold priority", 4, false, -1, 4, true},
        {"above the hold priority", 4, false, -1, 5, true},
        {"below the hold priority", 4, false, -1, 2, false},
        {"below the hold priority, accept-any set", 4, true, -1, 2, true},
        {"below a pending request", -1, false, 5, 73, false},
        {"equal to a pending request", -1, false, 73, 73, true},
        {"a row the registry lacks", -1, false, -1, 74, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *machine = EnemyStateMachine(Record(enemy), enemy);
        if (c.current >= 0) Enter(c.current);
        if (c.acceptAny) machine->channels[0].flags |= kChannelAcceptAny;
        if (c.pending >= 0) ASSERT_TRUE(ENEMY_RequestState(enemy, c.pending));
        const int32_t pendingBefore = machine->channels[0].pending;
        EXPECT_EQ(ENEMY_RequestState(enemy, c.row), c.accepted);
        EXPECT_EQ(machine->channels[0].pending, c.accepted ? c.row : pendingBefore);
    }
}

TEST_F(StateRequestTest, APrimaryRequestEmptiesTheSecondChannelButARefusedOneDoesNot) {
    ASSERT_TRUE(machine->Request(1, 2, nullptr));
    machine->channels[1].current = 2;  // as if a state ran there
    machine->channels[1].pending = -1;
    machine->channels[1].pendingPriority = -1;
    Enter(5);
    // Refused (wait 2 under play 8): channel 1 keeps its state and flags.
    machine->channels[1].flags = 0;
    EXPECT_FALSE(ENEMY_RequestState(enemy, 4));
    EXPECT_EQ(machine->channels[1].pendingPriority, -1);
    EXPECT_EQ(machine->channels[1].flags, 0u);
    // On channel 0 alone: channel 1 is not asked either.
    EXPECT_TRUE(ENEMY_RequestStateOnChannel(enemy, 0, 5));
    EXPECT_EQ(machine->channels[1].pendingPriority, -1);
    // A primary request asks channel 1 to empty, past its hold.
    EXPECT_TRUE(ENEMY_RequestState(enemy, 5));
    EXPECT_EQ(machine->channels[1].pending, -1);
    EXPECT_EQ(machine->channels[1].pendingPriority, 0);
    machine->UpdateJob();
    EXPECT_EQ(machine->channels[1].current, -1);
}

// The request record is copied: the caller's may go at once. Without a
// turn animation the stand-turn turns at the set's largest rate and then
// stands with the request's animation.
TEST_F(StateRequestTest, TheStandTurnTurnsAtItsRateAndThenStands) {
    g_gameTracker.timeMult = 1.0f;
    enemy->position = Vector(100.0f, 100.0f, 0.0f, 1.0f);
    enemy->rotation.z = 0.0f;  // facing -y
    TurnSet set{};
    set.largestRate = 6.0f;
    set.acceleration = 1000.0f;  // at full rate from the first tick
    {
        TurnRequest turn;
        AI_InitMoveRequest(&turn, &set, Vector(200.0f, 100.0f, 0.0f, 1.0f));  // +x: a quarter turn
        turn.value = 12;
        ASSERT_TRUE(ENEMY_RequestStateWithMove(enemy, 57, &turn));
        turn.point = Vector();
    }
    machine->UpdateJob();
    // 90 degrees at 6 a tick: 15 ticks.
    for (int32_t tick = 1; tick <= 15; ++tick) {
        AI_AdvanceClocks(1.0f);
        machine->AnimJob();
        const float expected = std::fmin(float(tick) * 6.0f, 90.0f) * kMathPi / 180.0f;
        EXPECT_NEAR(enemy->rotation.z, expected, 1e-4f) << tick;
        EXPECT_EQ(machine->channels[0].pending == 44, tick == 15) << tick;
    }
    ASSERT_EQ(machine->channels[0].pendingBlock.kind, kRequestStand);
    EXPECT_EQ(*static_cast<const int32_t*>(machine->channels[0].pendingBlock.Data()), 12);
}

TEST_F(StateRequestTest, TimedRowsFinishAfterTheirDurationAndOpenRowsWait) {
    struct Case {
        int32_t row;
        int32_t duration;  // ticks
        int32_t finishedAt;  // tick, 0 never (within 40)
        // The reaction wait (65) ends with its animation, and none plays here.
    } cases[] = {{4, 10, 10}, {73, 3, 3}, {4, -1, 0}, {2, 0, 0}, {26, 0, 1}, {65, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        *machine = EnemyStateMachine(Record(enemy), enemy);
        const WaitRequest wait{7, c.duration, 1};
        if (ENEMY_GetStateRow(c.row).requestKind == kRequestWait)
            ASSERT_TRUE(ENEMY_RequestStateKind1(enemy, c.row, &wait));
        else
            ASSERT_TRUE(ENEMY_RequestState(enemy, c.row));
        machine->UpdateJob();
        int32_t finished = 0;
        for (int32_t tick = 1; tick <= 40 && !finished; ++tick) {
            AI_AdvanceClocks(1.0f);
            machine->AnimJob();
            if (machine->channels[0].flags & kChannelAcceptAny) finished = tick;
        }
        EXPECT_EQ(finished, c.finishedAt);
    }
    // The play row's request reaches the machine as its kind's record.
    *machine = EnemyStateMachine(Record(enemy), enemy);
    const PlayAnimRequest play{enemy, 2, 0, 3, 0, 1, 4};
    ASSERT_TRUE(ENEMY_RequestStateKind2(enemy, 5, &play));
    ASSERT_EQ(machine->channels[0].pendingBlock.kind, kRequestPlayAnim);
    const auto* held = static_cast<const PlayAnimRequest*>(machine->channels[0].pendingBlock.Data());
    EXPECT_EQ(held->index, 2);
    EXPECT_EQ(held->duration, 4);
}

TEST_F(StateRequestTest, TargetRequestsDropASlotWhoseInstanceWasReplaced) {
    Instance* other = Enemy();
    PerceptionTarget slot;
    slot.flags = 0x1;
    INSTANCE_RefSet(&slot.target, other);
    TargetRequest r;
    AI_InitTargetRequest(&r, &slot, nullptr, 3);
    EXPECT_EQ(r.target.slot, &slot);
    EXPECT_EQ(r.target.serial, slot.target.serial);
    slot.target.serial += 1;  // the slot's instance went and its place was reused
    AI_InitTargetRequest(&r, &slot, nullptr, 3);
    EXPECT_EQ(r.target.slot, nullptr);
    EXPECT_EQ(r.target.serial, 0u);
    EXPECT_EQ(r.value, 3);
    EXPECT_EQ(r.flag, 0);
}

}  // namespace

// The enemy's basic states on one kit-built enemy: hit reactions and their
// push, knock-backs through the air, landing and getting up, dying by
// direction, the corpse and the removal, and the rows' priority overrides.
#include <cmath>
#include <string>
#include <vector>

#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/classes/death_states.h"
#include "ai/states/classes/flight_states.h"
#include "ai/states/services/voice_death.h"
#include "ai/states/state_params.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "core/math/angles.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"

namespace {

std::vector<uint32_t>* g_told = nullptr;

uint64_t Tell(Instance*, const void* message) {
    if (g_told) g_told->push_back(static_cast<const uint32_t*>(message)[0]);
    return 0;
}

struct DeathB {
    TuningDeathB b;
    DeathDirectionalEntry entries[4];
};

class EnemyStatesTest : public enemytest::EnemyFixture {
protected:
    EnemyStatesTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        g_randSeed = 99u;
        base = kit.Record(0);
        TuningMovement fall{};
        fall.safeFallHeight = 500;
        fall.fallDamageFactor = 1.0f;
        movement = kit.Sub(base, 68, fall);
        TuningHealth reactions{};
        reactions.front = Anim(1);
        reactions.back = Anim(2);
        reactions.cooldown = 40;
        reactions.light.front = Anim(3);
        reactions.light.back = Anim(4);
        reactions.knockDown.front = Anim(5);
        reactions.knockDown.back = Anim(6);
        health = kit.Sub(base, 72, reactions);
        kit.List({base}, base);
        enemy = Enemy();
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        r = Record(enemy);
        r->chain.current = base;
        r->health = 100.0f;
        r->follow.flags = kFollowOnGround;
        r->messageCallback = &Tell;
        g_told = &told;
        g_enemyDeathNotes = false;
    }
    ~EnemyStatesTest() override {
        g_told = nullptr;
        g_enemyDeathNotes = true;
    }

    // One frame of the enemy: requests, states, then the ground (z 0) the
    // follow job would find, then the clock.
    void Frame() {
        EnemyStateMachine& m = r->stateMachine;
        m.UpdateJob();
        if (rows.empty() || rows.back() != m.channels[0].current) rows.push_back(m.channels[0].current);
        m.AnimJob();
        if (enemy->position.z <= 0.0f) {
            enemy->position.z = 0.0f;
            r->follow.flags |= kFollowOnGround;
        } else {
            r->follow.flags &= ~kFollowOnGround;
        }
        AI_AdvanceClocks(1.0f);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Frame();
    }
    void Tell0(uint32_t id) {
        const uint32_t message[2] = {id, 0};
        r->stateMachine.DispatchMessage(enemy, message);
    }
    void Enter(int32_t row, const StateParams* params) {
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, row, params));
        Frame();
        ASSERT_EQ(r->stateMachine.channels[0].current, row);
    }
    void Hit(int32_t kind, const Vector& direction, int32_t distance, int32_t ticks) {
        HitReactionRequest request{health, direction, distance, ticks, 10.0f, kind, 0};
        const StateParams p{&request, kRequestHitReaction};
        Enter(kStateRowHitReaction, &p);
    }

    TuningRecord* base;
    TuningMovement* movement;
    TuningHealth* health;
    Instance* enemy;
    EnemyRecord* r;
    std::vector<int32_t> rows;
    std::vector<uint32_t> told;
};

// A hit from +x slides the enemy d units toward -x in T ticks, then waits
// for its animation and hands back to the tree.
TEST_F(EnemyStatesTest, AHitPushesTheEnemyAwayByItsDistanceInItsTime) {
    struct Case {
        Vector direction;  // toward the attacker
        int32_t distance, ticks;
        float x, y;
    };
    const Case cases[] = {{Vector(1, 0, 0), 60, 10, -60.0f, 0.0f},
                          {Vector(0, -2, 0), 45, 15, 0.0f, 45.0f},
                          {Vector(1, 0, 0), 0, 10, 0.0f, 0.0f}};
    Frame();  // the machine's steps are a tick from here on
    for (const Case& c : cases) {
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        enemy->rotation = Vector(0.0f, 0.0f, 0.0f, 21.0f);
        enemy->velocity = enemy->acceleration = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        Hit(0, c.direction, c.distance, c.ticks);
        // The enemy faces -y; the list has no side reactions, so both take
        // the front one.
        EXPECT_EQ(r->anim.current[0], &animRows[3]) << c.distance;
        Frames(c.ticks + 2);
        EXPECT_NEAR(enemy->position.x, c.x, 1e-3f);
        EXPECT_NEAR(enemy->position.y, c.y, 1e-3f);
        EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowHitReaction) << "waits for its animation";
        Tell0(kMsgAnimEnd);
        Frames(2);
        EXPECT_EQ(r->stateMachine.channels[0].current, -1) << "the tree chooses again";
    }
}

// A reaction that ends while a sneak attack's window is open raises the
// alarm toward whoever opened it, once (a pause to search, 90 degrees to
// one side of them), and otherwise holds until the window closes before it
// hands back to the tree.
TEST_F(EnemyStatesTest, AnOpenSneakWindowRaisesTheAlarmOnce) {
    TuningAlert alert{};
    alert.searchPauseChance = 100;
    Instance* heroine = Enemy();
    heroine->position = Vector(0.0f, 300.0f, 0.0f, 1.0f);  // heading pi from the enemy
    struct Case {
        const char* what;
        int32_t windowTicks;  // from the reaction's end
        bool source;
        int32_t next;         // the row after the reaction
        int32_t heldTicks;    // before it
    } cases[] = {
        {"open, with its source", 20, true, 36, 0},
        {"open, source gone", 20, false, -1, 20},
        {"closed", -1, true, -1, 0},
    };
    Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        enemy->rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        Hit(0, Vector(0, 1, 0), 0, 2);
        Frames(2);
        r->reactionWindowEnd = AI_Clock;
        r->reactionWindowEnd.AddTicks(c.windowTicks);
        INSTANCE_RefSet(&r->reactionCause, c.source ? heroine : nullptr);
        r->reactionTuning = reinterpret_cast<const uint8_t*>(&alert);
        Tell0(kMsgAnimEnd);
        r->stateMachine.AnimJob();  // the reaction sees its end
        int32_t held = 0;
        EnemyStateMachine& m = r->stateMachine;
        if (c.next == 36) {
            ASSERT_EQ(m.channels[0].pending, 36);
            const auto* request = static_cast<const AlertRequest*>(m.channels[0].pendingBlock.Data());
            EXPECT_NEAR(std::fabs(MATH_WrapAnglePi(request->heading - kMathPi)), kMathPi / 2.0f, 1e-4f);
            EXPECT_EQ(INSTANCE_RefGet(&r->reactionCause), nullptr) << "raised once";
            EXPECT_EQ(r->reactionTuning, nullptr);
        }
        while (m.channels[0].current == kStateRowHitReaction && held < 40) {
            AI_AdvanceClocks(1.0f);
            m.UpdateJob();
            m.AnimJob();
            if (m.channels[0].current == kStateRowHitReaction) ++held;
        }
        EXPECT_EQ(m.channels[0].current, c.next);
        EXPECT_NEAR(held, c.heldTicks, 1);
    }
}

// A knock-down hit gets up, unless it left no health.
TEST_F(EnemyStatesTest, AKnockDownGetsUpOrDiesAsARagdoll) {
    struct Case {
        float healthLeft;
        std::vector<int32_t> rows;
    };
    const Case cases[] = {{50.0f, {10, 9}}, {0.0f, {10, 14, 15}}};
    for (const Case& c : cases) {
        rows.clear();
        r->health = c.healthLeft;
        Hit(2, Vector(0, -1, 0), 0, 5);
        EXPECT_EQ(r->anim.current[0], &animRows[5]);
        // Only what continues the fall may take over meanwhile.
        EXPECT_FALSE(r->stateMachine.Request(0, kStateRowIdle, nullptr));
        Frames(6);
        Tell0(kMsgAnimEnd);
        Frames(3);
        EXPECT_EQ(rows, c.rows) << c.healthLeft;
    }
}

// Pushed into the air: take-off, flight, landing, standing up; the fall
// costs health for the height above the safe one.
TEST_F(EnemyStatesTest, AKnockBackFliesLandsAndGetsUp) {
    const Vector impulse(0.0f, 0.0f, 0.0f);
    const StateParams p{const_cast<Vector*>(&impulse), 5};
    enemy->position.z = 600.0f;  // 20 ticks of fall under gravity 3
    r->follow.flags = 0;
    Enter(kStateRowLaunch, &p);
    Frames(60);
    EXPECT_EQ(rows, (std::vector<int32_t>{7, 6, 8, 9}));
    // The landing is seen a tick after the ground is reached, at 63 a tick.
    const float height = 63.0f * 63.0f / 6.0f;
    EXPECT_NEAR(r->health, 100.0f - (height - 500.0f) / 640.0f, 1e-4f);
    EXPECT_EQ(enemy->rotation.x, 0.0f);
    EXPECT_EQ(enemy->rotation.y, 0.0f);
    EXPECT_TRUE(r->stateMachine.channels[0].flags & kChannelAcceptAny) << "got up: the tree may choose";
    EXPECT_TRUE(r->flags & kEnemyBodyDriven);
    EXPECT_TRUE(r->stateMachine.Request(0, kStateRowIdle, nullptr));
    Frame();
    EXPECT_FALSE(r->flags & kEnemyBodyDriven);
}

// A fall that takes the last health ends as a ragdoll and a corpse.
TEST_F(EnemyStatesTest, AFatalFallEndsAsARagdoll) {
    r->health = 0.1f;
    const LaunchRequest flight{Vector(0.0f, 0.0f, 0.0f), 0};
    const StateParams p{const_cast<LaunchRequest*>(&flight), 4};
    enemy->position.z = 600.0f;
    r->follow.flags = 0;
    Enter(kStateRowAirborne, &p);
    Frames(60);
    EXPECT_EQ(rows, (std::vector<int32_t>{6, 8, 14, 15}));
    EXPECT_LE(r->health, 0.0f);
    EXPECT_TRUE(enemy->flags & INSTANCE_FLAG_DEAD) << "corpse time 0: removed at once";
}

// In the air the flight animation plays on: it is asked for again only when
// the speed calls for the other one, not restarted every frame.
TEST_F(EnemyStatesTest, TheFlightAnimationIsAskedForOnlyWhenItChanges) {
    movement->flightSlow[1] = Anim(8);
    movement->flightFast[1] = Anim(10);
    const LaunchRequest flight{Vector(0.0f, 0.0f, 0.0f), 0};
    const StateParams p{const_cast<LaunchRequest*>(&flight), 4};
    enemy->position.z = 600.0f;
    r->follow.flags = 0;
    Enter(kStateRowAirborne, &p);
    Frame();
    EXPECT_EQ(r->anim.current[0], &animRows[8]);
    for (int32_t i = 0; i < 3; ++i) {
        Frame();
        EXPECT_EQ(r->anim.pending[0], nullptr) << "asked again while it plays, frame " << i;
    }
    enemy->velocity.x = 20.0f;
    Frame();
    EXPECT_EQ(r->anim.pending[0], &animRows[10]) << "the post-update asks for the fast one";
    Frame();
    EXPECT_EQ(r->anim.current[0], &animRows[10]);
    EXPECT_EQ(r->anim.pending[0], nullptr);
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowAirborne);
}

// Landing on ground the probe flags keeps the enemy down a while, not for
// good.
TEST_F(EnemyStatesTest, ALandingOnFlaggedGroundGetsUpAfterAWhile) {
    const uint8_t flag = 0;
    const StateParams p{const_cast<uint8_t*>(&flag), 6};
    Enter(kStateRowLand, &p);
    r->follow.flags |= kFollowSurfaceFlag;
    for (int32_t i = 0; i < kLandFlaggedGroundTicks; ++i) {
        Frame();
        r->follow.flags |= kFollowSurfaceFlag;
    }
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowLand);
    Frames(15);
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowGetUp);
}

// The death animation by the side the hit came from; the enemy turns to
// the sector's heading. Sectors: 1 front, 2 back, 3 positive side, 4
// negative side.
TEST_F(EnemyStatesTest, TheDirectionalDeathPicksByTheHitsSector) {
    DeathB death{};
    death.b.count = 4;
    death.b.corpseTime = 30;
    death.b.deathTime = 20;
    for (int32_t s = 1; s <= 4; ++s) death.entries[s - 1] = DeathDirectionalEntry{Anim(10 + s), s, {5, 5}};
    kit.Sub(base, 84, death);
    struct Case {
        float turn;  // degrees from the heading to the hit, or NaN for no direction
        int32_t sector;
        float heading;  // degrees off the hit's heading
    };
    const float none = std::nanf("");
    const Case cases[] = {{0.0f, 1, 0.0f},     {45.0f, 1, 0.0f},    {-45.0f, 1, 0.0f},  {46.0f, 3, -90.0f},
                          {135.0f, 3, -90.0f}, {-135.0f, 4, 90.0f}, {-136.0f, 2, 180.0f}, {180.0f, 2, 180.0f},
                          {none, 1, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        Instance* e = Enemy();
        EnemyRecord* er = Record(e);
        er->chain.current = base;
        const float h = 1.0f;
        e->rotation = Vector(0.0f, 0.0f, h, 21.0f);
        const float d = std::isnan(c.turn) ? h : h + c.turn * kMathPi / 180.0f;
        DieDirectionalRequest request{};
        if (!std::isnan(c.turn)) request.direction = Vector(std::sin(d), -std::cos(d), 0.0f);
        const StateParams p{&request, kRequestDieDirectional};
        er->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(er->stateMachine.Request(0, kStateRowDieDirectional, &p));
        er->stateMachine.UpdateJob();
        ASSERT_EQ(er->stateMachine.channels[0].current, kStateRowDieDirectional);
        EXPECT_EQ(er->anim.pending[0], &animRows[10 + c.sector]);
        EXPECT_NEAR(MATH_AngleDifference(e->rotation.z, d + c.heading * kMathPi / 180.0f), 0.0f, 1e-4f);
    }
}

// Dying, the corpse fades over its time, then is marked for removal.
TEST_F(EnemyStatesTest, ADeathFadesTheCorpseAndRemovesIt) {
    DeathB death{};
    death.b.count = 1;
    death.b.deathTime = 20;
    death.b.corpseTime = 30;
    death.entries[0] = DeathDirectionalEntry{Anim(11), 1, {5, 5}};
    kit.Sub(base, 84, death);
    ENEMY_ApplyDamage(enemy, nullptr, 150.0f, 0);
    EXPECT_EQ(r->health, 0.0f) << "the death request sets it to 0";
    Frames(21);
    EXPECT_EQ(rows, (std::vector<int32_t>{13}));
    EXPECT_EQ(told, (std::vector<uint32_t>{0x2000009})) << "the type callback hears of the death once";
    Frame();
    EXPECT_EQ(rows, (std::vector<int32_t>{13, 15}));
    Frames(15);
    EXPECT_NEAR(enemy->fade, 15.0f / 30.0f, 0.05f);
    EXPECT_FALSE(enemy->flags & INSTANCE_FLAG_DEAD);
    Frames(16);
    EXPECT_TRUE(enemy->flags & INSTANCE_FLAG_DEAD);
    // Nothing takes the corpse.
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    for (int32_t row : {kStateRowPlayAnim, kStateRowRemoved, kStateRowIdle})
        EXPECT_FALSE(r->stateMachine.Request(0, row, nullptr)) << row;
}

// The removal arms itself in its first update and asks for the enemy's
// removal in every one after.
TEST_F(EnemyStatesTest, TheRemovalArmsThenAsks) {
    Enter(kStateRowRemoved, nullptr);
    EXPECT_TRUE(r->flags & kEnemyRemovalArmed);
    EXPECT_TRUE(told.empty());
    Frame();
    EXPECT_EQ(told, (std::vector<uint32_t>{kMsgRemoveWithCarried}));
    Frame();
    EXPECT_EQ(told.size(), 2u);
}

// A death request that a higher request blocks is retried with the force
// flag, and may still be refused.
TEST_F(EnemyStatesTest, ARefusedDeathIsForcedOnceThenRefused) {
    const LaunchRequest flight{Vector(0.0f, 0.0f, 0.0f), 0};
    const StateParams p{const_cast<LaunchRequest*>(&flight), 4};
    enemy->position.z = 600.0f;
    r->follow.flags = 0;
    Enter(kStateRowAirborne, &p);
    EXPECT_FALSE(ENEMY_RequestDeath(enemy, nullptr, false)) << "the flight refuses every death but its own";
    EXPECT_EQ(r->health, 0.0f);
    EXPECT_TRUE(r->stateMachine.channels[0].flags & kChannelAcceptAny);
    r->stateMachine.Reevaluate(0);
    r->stateMachine.UpdateJob();
    Enter(kStateRowIdle, nullptr);
    EXPECT_TRUE(ENEMY_RequestDeath(enemy, nullptr, false));
}

// Every overriding row built here against every requested row, as the rules read: a
// row continues only into the rows listed, at 7, and a scripted animation
// gets 8 where one is allowed.
TEST_F(EnemyStatesTest, PriorityOverridesGiveWayOnlyToWhatContinuesTheRow) {
    struct Rule {
        int32_t row;
        bool scripted;
        std::vector<int32_t> continues;
    };
    const Rule rules[] = {
        {6, true, {8, 7, 56, 58}},  {7, true, {8, 6, 56, 58}},       {8, true, {6, 9, 14, 56, 58}},
        {13, false, {15, 6}},       {14, false, {15, 6}},            {15, false, {}},
        {56, false, {15}},          {58, false, {}},
        {41, true, {6, 14, 56, 42, 58}}, {60, true, {6, 14, 56, 61, 58}}, {63, true, {6, 14, 56, 64, 58}},
    };
    for (const Rule& rule : rules) {
        EnemyState* current = STATE_GetRow(rule.row);
        for (int32_t requested = 0; requested < kStateRowCount; ++requested) {
            int32_t expected = -1;
            if (requested == kStateRowPlayAnim && rule.scripted) expected = 8;
            for (int32_t c : rule.continues)
                if (c == requested) expected = 7;
            EXPECT_EQ(current->RequestPriority(enemy, 0, STATE_GetRow(requested), nullptr), expected)
                << rule.row << " <- " << requested;
        }
    }
}

// A step turns to its heading and plays its animation; a moving loop ends
// once the enemy has gone the step's distance from where it started, a
// single run when its animation ends; either way the channel empties.
TEST_F(EnemyStatesTest, StepsEndAfterTheirDistanceOrTheirSingleRun) {
    StepAnimations anims{};
    anims.flagged = Anim(8);
    anims.plain = Anim(9);
    animRows[8].playMode = 2;  // a moving loop
    animRows[9].playMode = 1;  // a single run
    TuningStep* record = kit.Sub(base, 160, TuningStep{150.0f, nullptr});
    record->animations = kit.Sub(base, 164, anims);  // any low block holds it

    StaggerRequest looped{record, 1.0f, nullptr, 1, 0};
    const StateParams p{&looped, kRequestStep};
    Enter(38, &p);
    EXPECT_NEAR(enemy->rotation.z, 1.0f, 1e-6f);
    EXPECT_EQ(r->anim.current[0], &animRows[8]);
    Tell0(kMsgAnimEnd);
    enemy->position = Vector(90.0f, 110.0f, 0.0f);  // 142 from the start
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, 38) << "a loop's end is not the step's";
    enemy->position = Vector(90.0f, 130.0f, 0.0f);  // 158
    Frame();
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, -1);

    enemy->position = Vector(0.0f, 0.0f, 0.0f);
    StaggerRequest once{record, 2.0f, nullptr, 0, 0};
    const StateParams q{&once, kRequestStep};
    Enter(38, &q);
    EXPECT_EQ(r->anim.current[0], &animRows[9]);
    enemy->position = Vector(500.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, 38) << "a single run goes until it ends";
    Tell0(kMsgAnimEnd);
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, -1);
}

// A push along the step's side (+x turned by the heading when flagged, -x
// otherwise) lets it go on; one against it stops the step.
TEST_F(EnemyStatesTest, APushAgainstTheStepsSideStopsIt) {
    TuningStep* record = kit.Sub(base, 160, TuningStep{1000.0f, nullptr});
    struct Case {
        uint8_t flagged;
        float heading;
        Vector push;
        bool stops;
    };
    const Case cases[] = {
        {1, 0.0f, Vector(1, 0, 0), false},
        {1, 0.0f, Vector(-1, 0, 0), true},
        {0, 0.0f, Vector(-1, 0, 0), false},
        {0, 0.0f, Vector(1, 0, 0), true},
        {1, kMathHalfPi, Vector(0, 1, 0), false},  // +x turned a quarter faces +y
        {1, kMathHalfPi, Vector(0, -1, 0), true},
        {1, kMathHalfPi, Vector(1, 0.2f, 0), false},  // mostly across, a little along
    };
    for (const Case& c : cases) {
        StaggerRequest request{record, c.heading, nullptr, c.flagged, 0};
        const StateParams p{&request, kRequestStep};
        Enter(38, &p);
        const uint32_t message[2] = {kMsgProxyTouchedWorld, MSG_Word(MSG_PushVector(c.push))};
        EXPECT_TRUE(r->stateMachine.DispatchMessage(enemy, message));
        Frame();
        EXPECT_EQ(r->stateMachine.channels[0].current, c.stops ? -1 : 38)
            << int(c.flagged) << " " << c.heading << " (" << c.push.x << ", " << c.push.y << ")";
    }
}

}  // namespace

// The quiet states: idling with its re-picks, weighted idle variants, and
// the plain turn-in-place.
#include <cmath>
#include <vector>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_physics.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/services/move_services.h"
#include "core/math/angles.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"

namespace {

class IdleStatesTest : public enemytest::EnemyFixture {
protected:
    IdleStatesTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        GiveAnimations();
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy();
        r = Record(enemy);
        r->chain.current = base;
    }
    void Frame() {
        r->stateMachine.UpdateJob();
        r->stateMachine.AnimJob();
        AI_AdvanceClocks(1.0f);
    }
    // The body animations asked for over n frames, one entry per request:
    // the controller forgets what plays, so that a request of the same entry
    // shows as well.
    std::vector<int32_t> Run(int32_t row, int32_t frames) {
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        EXPECT_TRUE(r->stateMachine.Request(0, row, nullptr));
        std::vector<int32_t> played;
        for (int32_t i = 0; i < frames; ++i) {
            r->anim.current[0] = nullptr;
            Frame();
            if (const int32_t entry = ENEMY_GetPlayingAnim(enemy, kAnimSectionBody)) played.push_back(entry);
        }
        return played;
    }
    TuningRecord* base;
    Instance* enemy;
    EnemyRecord* r;
};

// The idle picks an animation at random and again after its time; a range
// of 0 never picks again, an empty list plays nothing.
TEST_F(IdleStatesTest, IdlingRepicksOnlyWithARange) {
    struct Case {
        int16_t minimum, range;
        int32_t count;
        uint32_t seed;
    };
    const Case cases[] = {{10, 0, 3, 5}, {10, 5, 3, 6}, {4, 1, 2, 7}, {10, 5, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        kit.Sub(base, 52, TuningIdle{c.minimum, c.range, c.count, {Anim(1), Anim(2), Anim(3)}, 0});
        g_randSeed = c.seed;
        enemytest::RandModel model{c.seed};
        // The model: on entry a draw for the deadline (with a range), then
        // one for the animation; at each deadline the animation first.
        std::vector<int32_t> expected;
        int32_t next = 0;
        for (int32_t frame = 0; frame < 60; ++frame) {
            if (frame == 0) {
                if (c.range) next = c.minimum + model.Next() % c.range;
                if (c.count > 0) expected.push_back(Anim(1 + model.Next() % c.count));
            } else if (c.range != 0 && frame == next) {
                if (c.count > 0) expected.push_back(Anim(1 + model.Next() % c.count));
                next = frame + c.minimum + model.Next() % c.range;
            }
        }
        EXPECT_EQ(Run(kStateRowIdle, 60), expected);
        EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowIdle) << "never finishes by itself";
    }
}

// Weights pick the variant; all weights 0 play nothing and the state stays
// until another request.
TEST_F(IdleStatesTest, IdleVariantsFollowTheirWeights) {
    TuningIdleVariants t{};
    t.count = 3;
    t.entries[0] = IdleVariantEntry{Anim(4), 1, 5, 5};
    t.entries[1] = IdleVariantEntry{Anim(5), 0, 5, 5};
    t.entries[2] = IdleVariantEntry{Anim(6), 3, 5, 5};
    kit.Sub(base, 56, t);
    g_randSeed = 11;
    enemytest::RandModel model{11};
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 4; ++i) {
        int32_t draw = model.Next() % 4;
        expected.push_back(draw < 1 ? Anim(4) : Anim(6));
        model.Next();  // the equal bounds draw nothing; the re-entry draws again
    }
    // Each pick lasts 5 ticks and re-enters itself a frame later.
    const std::vector<int32_t> played = Run(kStateRowIdleVariant, 4 * 6);
    ASSERT_GE(played.size(), 1u);
    EXPECT_EQ(played[0], expected[0]);
    for (int32_t v : played) EXPECT_NE(v, Anim(5)) << "weight 0 is never picked";

    t.entries[0].weight = t.entries[2].weight = 0;
    kit.Sub(base, 56, t);
    EXPECT_TRUE(Run(kStateRowIdleVariant, 30).empty());
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowIdleVariant);
}

// The plain turn lets its animation turn the body and ends with it; a turn
// straight ahead takes the negative 45-degree turn.
TEST_F(IdleStatesTest, ThePlainTurnEndsWithItsAnimation) {
    TurnSet set{};
    set.entries[1].SetRaw(uint32_t(Anim(7)));
    set.entries[2].SetRaw(uint32_t(Anim(8)));
    TurnRequest turn{0, &set, Vector(0.0f, -100.0f, 0.0f), 0};
    const StateParams p{&turn, kRequestTurn};
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    ASSERT_TRUE(r->stateMachine.Request(0, 67, &p));
    Frame();
    EXPECT_EQ(r->anim.current[0], &animRows[7]);
    const float heading = enemy->rotation.z;
    Frame();
    EXPECT_EQ(enemy->rotation.z, heading) << "the animation alone turns it";
    const uint32_t ended[2] = {kStateMsgAnimEnded, 0};
    EXPECT_TRUE(r->stateMachine.DispatchMessage(enemy, ended));
    EXPECT_TRUE(r->stateMachine.channels[0].flags & kChannelAcceptAny);
}

// The walk-off leaves its heading alone until the enemy is out of its home
// unit; from there it turns at most a degree a tick toward a heading within
// 45 degrees of the first and ends 600 to 1000 units on, handing over to the
// idle.
TEST_F(IdleStatesTest, AWalkOffEndsBeyondItsHomeUnit) {
    LocomotionRecord locomotion{};
    locomotion.walkOff = Anim(3);
    TuningTactics tactics{};
    tactics.locomotion = kit.Sub(base, 148, locomotion);  // any low block holds it
    kit.Sub(base, 144, tactics);
    for (uint32_t seed : {1u, 77u, 4000u}) {
        SCOPED_TRACE(seed);
        g_randSeed = seed;
        enemy->position = Vector(0, 0, 0);
        enemy->rotation.z = 1.0f;
        enemy->unit = 5;
        enemy->unitId = 5;
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, 0, nullptr));
        Frame();
        ASSERT_EQ(r->stateMachine.channels[0].current, 0);
        EXPECT_EQ(r->anim.current[0], &animRows[3]);
        Frame();
        EXPECT_EQ(enemy->rotation.z, 1.0f) << "still at home";

        enemy->unitId = 6;
        enemy->position = Vector(100, 0, 0);
        float last = enemy->rotation.z;
        float travelled = 0.0f;
        while (r->stateMachine.channels[0].current == 0 && travelled < 1200.0f) {
            Frame();
            EXPECT_LE(std::fabs(MATH_AngleDifference(enemy->rotation.z, last)), kMathPi / 180.0f + 1e-6f);
            EXPECT_LE(std::fabs(MATH_AngleDifference(enemy->rotation.z, 1.0f)), kMathPi / 4.0f + 1e-5f);
            last = enemy->rotation.z;
            travelled += 10.0f;
            enemy->position.x = 100.0f + travelled;
        }
        // The step that ended it lies 600 to 1000 on, give or take one step.
        EXPECT_GE(travelled, 600.0f);
        EXPECT_LE(travelled, 1010.0f);
        Frame();
        EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowIdle);
    }
}

namespace bumps {
int32_t physics = 0;
uint64_t Count(Instance*, uint32_t code, uint32_t) {
    if (code == 0x800083) ++physics;
    return 0;
}
}  // namespace bumps

// A bump pushes a thing aside and the walk goes on; a character, or a bump
// by nothing, ends it.
TEST_F(IdleStatesTest, AWalkOffPushesThingsButStopsAtCharacters) {
    Instance* thing = Enemy();
    ObjectData plain = object;
    plain.flags = 0;
    thing->object = &plain;
    thing->messageHandler = bumps::Count;
    struct Case {
        Instance* other;
        bool character;
        bool goesOn;
    };
    const Case cases[] = {{thing, false, true}, {thing, true, false}, {nullptr, false, false}};
    for (const Case& c : cases) {
        plain.flags = c.character ? kObjectCharacter : 0;
        bumps::physics = 0;
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, 0, nullptr));
        Frame();
        ASSERT_EQ(r->stateMachine.channels[0].current, 0);
        EnemyProxyContact contact{};
        contact.owner = c.other;
        EXPECT_TRUE(STATE_GetRow(0)->HandleMessage(enemy, 0, kStateMsgBump, &contact));
        Frame();
        EXPECT_EQ(r->stateMachine.channels[0].current, c.goesOn ? 0 : kStateRowIdle);
        EXPECT_EQ(bumps::physics, c.goesOn ? 1 : 0);
    }
    thing->object = &object;
}

}  // namespace

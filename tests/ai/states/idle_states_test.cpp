// The quiet states: idling with its re-picks, weighted idle variants,
// waits, timed holds, scripted animations and the turns in place.
#include <cmath>
#include <vector>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_physics.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/services/move_services.h"
#include "anim/anim_registry.h"
#include "cine/cine_events.h"
#include "cine/cine_player.h"
#include "core/math/angles.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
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
    const uint32_t ended[2] = {kMsgAnimEnd, 0};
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
        ContactPayload contact{};
        contact.instance = c.other;
        EXPECT_TRUE(STATE_GetRow(0)->HandleMessage(enemy, 0, kMsgProxyTouchedObject, &contact));
        Frame();
        EXPECT_EQ(r->stateMachine.channels[0].current, c.goesOn ? 0 : kStateRowIdle);
        EXPECT_EQ(bumps::physics, c.goesOn ? 1 : 0);
    }
    thing->object = &object;
}

// A wait ends at its deadline; one without a request at its first update;
// one until its animation ends lets the end through to the tree unless it
// was asked to notify, which interrupts the tree itself.
TEST_F(IdleStatesTest, AWaitEndsAtItsDeadlineOrWithItsAnimation) {
    struct Case {
        const char* what;
        bool request;
        int32_t duration;
        uint8_t notify;
        int32_t finishedAt;  // tick of the force flag, 0 never within 20
        bool endConsumed;    // the animation's end, sent at tick 5
        bool endFinishes;
    } cases[] = {
        {"no request", false, 0, 0, 1, false, false},
        {"3 ticks", true, 3, 1, 3, false, false},
        {"timed: the end passes", true, 10, 1, 10, false, false},
        {"until the end, notify", true, -1, 1, 5, true, true},
        {"until the end, quiet", true, -1, 0, 5, false, true},
    };
    // The wait's animation lasts; its end is sent by hand.
    AnimData* lasting = ANIM_GetRowData(animIds[2].row);
    lasting->frameCount = 600;
    lasting->ticksPerFrame = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        const WaitRequest wait{Anim(2), c.duration, c.notify};
        const StateParams p{const_cast<WaitRequest*>(&wait), kRequestWait};
        ASSERT_TRUE(r->stateMachine.Request(0, kStateRowWait, c.request ? &p : nullptr));
        r->stateMachine.UpdateJob();
        ASSERT_EQ(r->stateMachine.channels[0].current, kStateRowWait);
        if (c.request) {
            EXPECT_EQ(r->anim.pending[0], &animRows[2]);
        }
        r->tree.flags = 0;
        int32_t finished = 0;
        for (int32_t tick = 1; tick <= 20 && !finished; ++tick) {
            AI_AdvanceClocks(1.0f);
            if (tick == 5) {
                const uint32_t ended[2] = {kMsgAnimEnd, 0};
                EXPECT_EQ(STATE_GetRow(kStateRowWait)->HandleMessage(enemy, 0, ended[0], nullptr), c.endConsumed);
            }
            r->stateMachine.AnimJob();
            if (r->stateMachine.channels[0].flags & kChannelAcceptAny) finished = tick;
        }
        EXPECT_EQ(finished, c.finishedAt);
        // A finished timed wait re-selects; an ended notifying one only
        // interrupts.
        const bool timed = c.duration >= 0 || !c.request;
        EXPECT_EQ((r->tree.flags & kBTInterrupted) != 0, timed || c.notify) << "tree interrupted";
        EXPECT_EQ((r->tree.flags & kBTInterruptFlag) != 0, timed) << "re-select";
    }
}

// The timed hold wears the hold tuning's override while it runs and gives
// the hold up at its end; it answers no animation end. A move order that
// was pending when it began is dropped, and so is the stand-still word.
TEST_F(IdleStatesTest, ATimedHoldWearsItsOverrideUntilItEnds) {
    kit.Sub(base, 260, TuningTimedHold{0, 1, 0.5f, 77});
    r->timedHoldRequest = 1;
    enemy->flags3 = 0;
    r->tactical.SetPendingTarget(Vector(500.0f, 0.0f, 0.0f), 3, 1);
    r->tactical.standStill = 7;
    const WaitRequest wait{Anim(1), 4, 1};
    const StateParams p{const_cast<WaitRequest*>(&wait), kRequestWait};
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    ASSERT_TRUE(r->stateMachine.Request(0, kStateRowTimedHold, &p));
    r->stateMachine.UpdateJob();
    EXPECT_EQ(r->tactical.pendingFlag, 0) << "the pending move order is dropped";
    EXPECT_EQ(r->tactical.standStill, 0);
    EXPECT_EQ(enemy->overrideTexture, 77);
    EXPECT_TRUE(enemy->flags3 & INSTANCE_FLAG3_TEXTURE_OVERRIDE);
    EXPECT_FALSE(STATE_GetRow(kStateRowTimedHold)->HandleMessage(enemy, 0, kMsgAnimEnd, nullptr));
    for (int32_t tick = 1; tick <= 4; ++tick) {
        EXPECT_EQ(r->timedHoldRequest, 1) << tick;
        AI_AdvanceClocks(1.0f);
        r->stateMachine.AnimJob();
    }
    EXPECT_TRUE(r->stateMachine.channels[0].flags & kChannelAcceptAny);
    EXPECT_EQ(r->timedHoldRequest, 0);
    ASSERT_TRUE(r->stateMachine.Request(0, kStateRowIdle, nullptr));
    r->stateMachine.UpdateJob();
    EXPECT_FALSE(enemy->flags3 & INSTANCE_FLAG3_TEXTURE_OVERRIDE);

    // Without an override the instance is left as it is.
    kit.Sub(base, 260, TuningTimedHold{0, 1, 0.5f, 0});
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    ASSERT_TRUE(r->stateMachine.Request(0, kStateRowTimedHold, &p));
    r->stateMachine.UpdateJob();
    EXPECT_FALSE(enemy->flags3 & INSTANCE_FLAG3_TEXTURE_OVERRIDE);
}

// The scripted animation ends on its first update without a request, at
// its deadline when timed, or when its animation ended; scripted control
// and a cinematic hold an untimed one. Ending empties the channel.
TEST_F(IdleStatesTest, AScriptedAnimationHoldsWhileScriptedOrPlaying) {
    struct Case {
        const char* what;
        bool request;
        int32_t duration;
        uint32_t gameFlags, recordFlags;
        int32_t endAt;    // tick of the animation's end message, 0 none
        int32_t emptyAt;  // tick the channel is empty, 0 not within 20
    } cases[] = {
        {"no request", false, 0, 0, 0, 0, 1},
        {"no request, scripted control", false, 0, 0x4000, 0, 0, 0},
        {"no request, record's scripted hold", false, 0, 0, 0x1, 0, 0},
        {"no request, cinematic", false, 0, 0, 0x200, 0, 0},
        {"timed, even while scripted", true, 6, 0x4000, 0, 0, 6},
        {"untimed: until its end", true, -1, 0, 0, 4, 4},
        {"untimed, ended, scripted", true, -1, 0x4000, 0, 4, 0},
    };
    // Row 0 lasts longer than the cases look.
    AnimData* lasting = ANIM_GetRowData(animIds[0].row);
    lasting->frameCount = 600;
    lasting->ticksPerFrame = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_gameTracker.gameFlags = c.gameFlags;
        r->flags = c.recordFlags;
        enemy->rotation = Vector(0.3f, 0.2f, 1.0f);
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        const PlayAnimRequest play{nullptr, 0, 0, 3, 1, 0, c.duration};
        const StateParams p{const_cast<PlayAnimRequest*>(&play), kRequestPlayAnim};
        ASSERT_TRUE(r->stateMachine.Request(0, kStateRowPlayAnim, c.request ? &p : nullptr));
        r->stateMachine.UpdateJob();
        ASSERT_EQ(r->stateMachine.channels[0].current, kStateRowPlayAnim);
        EXPECT_TRUE(r->flags & 0x2000) << "marked as scripted";
        EXPECT_EQ(r->anim.pending[0], nullptr);
        int32_t emptyAt = 0;
        for (int32_t tick = 1; tick <= 20 && !emptyAt; ++tick) {
            AI_AdvanceClocks(1.0f);
            if (tick == c.endAt) STATE_GetRow(kStateRowPlayAnim)->HandleMessage(enemy, 0, kMsgAnimEnd, nullptr);
            r->stateMachine.AnimJob();
            r->stateMachine.UpdateJob();
            if (r->stateMachine.channels[0].current == -1) emptyAt = tick;
        }
        EXPECT_EQ(emptyAt, c.emptyAt);
        if (emptyAt) {
            EXPECT_EQ(enemy->rotation.x, 0.0f) << "upright again";
            EXPECT_EQ(enemy->rotation.y, 0.0f);
            EXPECT_EQ(enemy->rotation.z, 1.0f);
        }
    }
    g_gameTracker.gameFlags = 0;
    r->flags = 0;
}

// A hit or a knock-back lets the enemy go from the cinematic that holds it,
// and so does another enemy hit within the scripted-reaction radius (a 3D
// distance, strictly inside). Nothing is let go otherwise.
TEST_F(IdleStatesTest, AScriptedAnimationLeavesItsCinematicWhenHitOrWhenANeighbourIs) {
    Instance* neighbour = Enemy();
    CinePlayer* player = CINE_CreatePlayer();
    GameCineEntity entity;
    CineInstance held;
    auto* binding = new CineBinding;
    binding->gameEntity = &entity;
    held.entities.push_back(binding);
    player->ambientList.push_back(&held);
    struct Case {
        const char* what;
        uint32_t recordFlags;
        uint32_t id;
        bool scriptedRadius;
        Vector neighbourAt;  // the enemy stands at the origin
        bool released;
    } cases[] = {
        {"hit while held by a cinematic", 0x200, 0x1000000, false, {}, true},
        {"knock-back while held", 0x200, 0x200007, false, {}, true},
        {"hit, not under cinematic control", 0, 0x1000000, false, {}, false},
        {"neighbour hit inside the radius", 0, 0x2000018, true, Vector(60.0f, 60.0f, 40.0f), true},
        // 60, 60, 60 lies 103.9 away: outside although each axis is inside.
        {"neighbour hit beyond it in 3D", 0, 0x2000018, true, Vector(60.0f, 60.0f, 60.0f), false},
        {"neighbour hit exactly at the radius", 0, 0x2000018, true, Vector(0.0f, 100.0f, 0.0f), false},
        {"neighbour hit, no scripted reactions", 0, 0x2000018, false, Vector(10.0f, 0.0f, 0.0f), false},
    };
    enemy->position = Vector(0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TuningRecord* record = kit.Record(0);
        kit.List({record}, record);
        if (c.scriptedRadius) {
            TuningAlert alert{};
            alert.alertRange = 100;
            kit.Sub(record, 156, alert);
        }
        r->chain.current = record;
        neighbour->position = c.neighbourAt;
        entity.instance = enemy;
        entity.serial = enemy->serial;
        ASSERT_EQ(entity.Live(), enemy);
        r->flags = c.recordFlags;
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        const PlayAnimRequest play{nullptr, 0, 0, 3, 1, 0, -1};
        const StateParams p{const_cast<PlayAnimRequest*>(&play), kRequestPlayAnim};
        ASSERT_TRUE(r->stateMachine.Request(0, kStateRowPlayAnim, &p));
        r->stateMachine.UpdateJob();
        EXPECT_FALSE(STATE_GetRow(kStateRowPlayAnim)->HandleMessage(enemy, 0, c.id, neighbour)) << "not consumed";
        EXPECT_EQ(entity.Live() == nullptr, c.released);
    }
    r->flags = 0;
    r->chain.current = base;
    binding->gameEntity = nullptr;
    entity.instance = nullptr;
    player->ambientList.clear();
    CINE_DestroyPlayer();
}

// A scripted animation that notifies holds at priority 1 only, so the tree
// may replace it; otherwise it holds at its own 8.
TEST_F(IdleStatesTest, ANotifyingScriptedAnimationGivesWayToTheTree) {
    for (uint8_t notify : {uint8_t(0), uint8_t(1)}) {
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        const PlayAnimRequest play{nullptr, 0, 0, 3, 1, notify, -1};
        const StateParams p{const_cast<PlayAnimRequest*>(&play), kRequestPlayAnim};
        ASSERT_TRUE(r->stateMachine.Request(0, kStateRowPlayAnim, &p));
        r->stateMachine.UpdateJob();
        // The wait's priority is 2.
        EXPECT_EQ(r->stateMachine.Request(0, kStateRowWait, nullptr), notify == 1) << int(notify);
        // A hit lets anything through; the hit itself goes on to others.
        r->stateMachine.channels[0].pending = -1;
        r->stateMachine.channels[0].pendingPriority = -1;
        EXPECT_FALSE(STATE_GetRow(kStateRowPlayAnim)->HandleMessage(enemy, 0, kMsgHit, nullptr));
        EXPECT_TRUE(r->stateMachine.Request(0, kStateRowWait, nullptr));
    }
}

// The stand-turn ends with its animation by standing with the animation its
// request named, and hands the choice back to the tree.
TEST_F(IdleStatesTest, TheStandTurnStandsWithItsRequestsAnimation) {
    TurnSet set{};
    set.entries[0].SetRaw(uint32_t(Anim(7)));
    set.entries[1].SetRaw(uint32_t(Anim(8)));
    enemy->position = Vector(0.0f, 0.0f, 0.0f);
    enemy->rotation.z = 0.0f;
    TurnRequest turn{Anim(5), &set, Vector(-100.0f, -100.0f, 0.0f), 0};
    const StateParams p{&turn, kRequestTurn};
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    ASSERT_TRUE(r->stateMachine.Request(0, kStateRowStandTurn, &p));
    Frame();
    r->tree.flags = 0;
    EXPECT_TRUE(STATE_GetRow(kStateRowStandTurn)->HandleMessage(enemy, 0, kMsgAnimEnd, nullptr));
    EXPECT_TRUE(r->tree.flags & kBTReleased) << "the leaf is let go";
    EXPECT_EQ(r->stateMachine.channels[0].pending, kStateRowStand);
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowStand);
    EXPECT_EQ(r->anim.current[0], &animRows[5]);
}

}  // namespace

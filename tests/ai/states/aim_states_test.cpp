// The aiming-line and use-object states on kit-built enemies. The firing
// line runs along +x through the origin, so an enemy's lateral coordinate
// is its y; tests move the enemy by hand, as its side-step gait would.
#include <cmath>
#include <cstring>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/states/classes/aim_states.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/services/move_services.h"
#include "ai/states/state_params.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kRowAim = 45;
constexpr int32_t kRowAimHold = 46;
constexpr int32_t kRowAimTurn = 47;
constexpr int32_t kRowAimTrack = 48;
constexpr int32_t kRowUseObject = 49;
constexpr int32_t kRowAttackMelee = 18;
constexpr uint32_t kAimPose = kAnimAimPointA;

// The shared generator's next draw, as an independent model of it.
int32_t NextDraw(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return int32_t((*seed >> 16) & 0x7FFF);
}

class AimStatesTest : public enemytest::EnemyFixture {
protected:
    AimStatesTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        GiveAnimations();
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy();
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        enemy->rotation.z = 0.0f;
        r = Record(enemy);
        r->chain.current = base;
        r->nav.meshUnit = 1;  // located on the mesh
        r->tactical.firingLine = FiringLine{Vector(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0.0f, 1000.0f, -1000.0f};
        line.hold = Anim(1);
        line.holdInWater = Anim(2);
        line.left = Anim(3);
        line.right = Anim(4);
        line.tracking = Anim(5);
        line.turnRate = 10.0f;
        line.trackLoops = 2;
        line.turnThreshold = 45;
    }

    void Frame() {
        r->stateMachine.UpdateJob();
        r->stateMachine.AnimJob();
        AI_AdvanceClocks(1.0f);
    }
    // Enters the row and runs its first update (the tree's marks cleared
    // in between, as its own tick would leave them).
    void Enter(int32_t row, const StateParams* params) {
        EnterOnly(row, params);
        r->stateMachine.AnimJob();
        AI_AdvanceClocks(1.0f);
    }
    void EnterOnly(int32_t row, const StateParams* params) {
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        r->stateMachine.channels[0].pending = -1;
        r->stateMachine.channels[0].pendingPriority = -1;
        ASSERT_TRUE(r->stateMachine.Request(0, row, params));
        r->stateMachine.UpdateJob();
        ASSERT_EQ(r->stateMachine.channels[0].current, row);
        r->tree.flags &= ~(kBTReleased | kBTInterrupted | kBTInterruptFlag);
    }
    void Strafe(bool stopAtRandom) {
        AimLineRequest request{&line, 0, uint8_t(stopAtRandom)};
        const StateParams p{&request, 14};
        Enter(kRowAim, &p);
    }
    void Hold(int32_t followUp) {
        AimHoldRequest request{followUp, &line};
        const StateParams p{&request, 22};
        Enter(kRowAimHold, &p);
    }
    int32_t Current() const { return r->stateMachine.channels[0].current; }
    bool Tell(uint32_t id) {
        const uint32_t message[2] = {id, 0};
        return r->stateMachine.DispatchMessage(enemy, message);
    }
    // A hostile target in sight at the point.
    PerceptionTarget* Target(const Vector& at) {
        Instance* t = Enemy();
        t->position = at;
        PerceptionTarget& slot = r->perception.slots[0];
        slot.target = InstanceRef{t, t->serial};
        slot.flags = kTargetSeen | kTargetSensed | kTargetHostile;
        slot.position = slot.point = at;
        slot.lastSeen = AI_Clock;
        return &slot;
    }
    // Steps the enemy along y by `step` a frame until it leaves the strafe
    // or `frames` pass; the y where it left.
    float WalkUntilHold(float step, int32_t frames) {
        for (int32_t i = 0; i < frames && Current() == kRowAim; ++i) {
            enemy->position.y += step;
            Frame();
        }
        return enemy->position.y - step;
    }

    TuningRecord* base;
    Instance* enemy;
    EnemyRecord* r;
    TuningAimLine line{};
};

// The strafe picks a stop point at least 200 from where it stands (drawn as
// the shared generator draws), steps toward it with the gait of that side,
// and holds once it gets there; without the random stop it runs on to the
// line's end. Seeds are chosen so that both sides come up.
TEST_F(AimStatesTest, TheStrafeStepsToItsPointOrToTheLinesEnd) {
    struct Case {
        uint32_t seed;
        float start;
        bool stopAtRandom;
    };
    const Case cases[] = {{1, 0.0f, true}, {7, 600.0f, true}, {1, 0.0f, false}, {7, 600.0f, false},
                          {3, -900.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " from " << c.start);
        uint32_t model = c.seed;
        float p = -1000.0f + float(NextDraw(&model)) * (2000.0f - 400.0f) / 32767.0f;
        if (p > c.start - 200.0f) p += 400.0f;
        const bool left = p >= c.start;
        const float stop = c.stopAtRandom ? p : left ? 1000.0f : -1000.0f;
        enemy->position = Vector(0.0f, c.start, 0.0f, 1.0f);
        g_randSeed = c.seed;
        Strafe(c.stopAtRandom);
        EXPECT_EQ(ENEMY_GetPlayingAnim(enemy, kAnimSectionBody), left ? Anim(3) : Anim(4));
        EXPECT_TRUE(r->perception.wideProbe);
        const float step = left ? 5.0f : -5.0f;
        const float leftAt = WalkUntilHold(step, 1000);
        EXPECT_EQ(Current(), kRowAimHold);
        // It leaves in the first frame at or past the stop.
        EXPECT_TRUE(left ? leftAt >= stop && leftAt - step < stop : leftAt <= stop && leftAt - step > stop)
            << leftAt << " for a stop at " << stop;
        EXPECT_FALSE(r->perception.wideProbe);
    }
}

// With a target the strafe also ends as soon as it has a clear shot, and
// then the tree chooses again: running to the end, when the line to the
// target is not crowded; stopping at a point, when the inner side probe
// on the side it steps to is blocked.
TEST_F(AimStatesTest, AClearShotEndsTheStrafe) {
    struct Case {
        const char* what;
        bool stopAtRandom;
        float start;  // -900 strafes left (gait 3), 900 right (gait 4)
        uint32_t flags;
        bool ends;
    };
    const Case cases[] = {
        {"to the end, crowded", false, -900.0f, kTargetLineCrowded, false},
        {"to the end, clear", false, -900.0f, 0, true},
        {"left, its probe clear", true, -900.0f, kTargetInnerRightClear, false},
        {"left, its probe blocked", true, -900.0f, kTargetInnerLeftClear, true},
        {"right, its probe clear", true, 900.0f, kTargetInnerLeftClear, false},
        {"right, its probe blocked", true, 900.0f, kTargetInnerRightClear, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PerceptionTarget* target = Target(Vector(0, -3000, 0));
        target->flags |= c.flags;
        enemy->position = Vector(0.0f, c.start, 0.0f, 1.0f);
        Strafe(c.stopAtRandom);
        EXPECT_EQ(r->stateMachine.channels[0].pending, c.ends ? kRowAimHold : -1);
        EXPECT_EQ((r->tree.flags & kBTInterruptFlag) != 0, c.ends) << "the tree chooses again";
        EXPECT_TRUE(r->anim.flags & kAimPose);
        Frame();
        EXPECT_EQ(Current(), c.ends ? kRowAimHold : kRowAim);
    }
}

// A line of 400 or less has no point to step to: the strafe hands over to
// the hold in its first update, without re-selecting the tree.
TEST_F(AimStatesTest, AShortLineHoldsAtOnce) {
    r->tactical.firingLine.upper = 200.0f;
    r->tactical.firingLine.lower = -200.0f;
    Strafe(true);
    Frame();
    EXPECT_EQ(Current(), kRowAimHold);
    EXPECT_TRUE(r->tree.flags & kBTInterrupted);
    EXPECT_FALSE(r->tree.flags & kBTInterruptFlag);
}

// A push, bump or touch while strafing ends it there and cuts the line 100
// short of that spot, so the next strafe that way stops before it. Past the
// middle of the line, ground the enemy cannot stand on cuts it the same way.
TEST_F(AimStatesTest, APushOrLostGroundCutsTheLine) {
    struct Case {
        const char* what;
        uint32_t message;  // 0: it loses the mesh instead
    };
    const Case cases[] = {{"push", kMsgProxyTouchedWorld}, {"bump", kMsgProxyTouchedObject}, {"touch", 0x100000b},
                          {"off the mesh", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->tactical.firingLine.upper = 1000.0f;
        r->tactical.firingLine.lower = -1000.0f;
        r->nav.meshUnit = 1;
        enemy->position = Vector(0.0f, -900.0f, 0.0f, 1.0f);
        Strafe(false);  // every point lies above: it strafes left to the end
        ASSERT_EQ(ENEMY_GetPlayingAnim(enemy, kAnimSectionBody), Anim(3));
        enemy->position.y = 300.0f;
        if (c.message) {
            EXPECT_TRUE(Tell(c.message));
        } else {
            r->nav.meshUnit = 0;
        }
        Frame();
        Frame();
        EXPECT_EQ(Current(), kRowAimHold);
        EXPECT_FLOAT_EQ(r->tactical.firingLine.upper, 200.0f);
        EXPECT_FLOAT_EQ(r->tactical.firingLine.lower, -1000.0f);

        r->nav.meshUnit = 1;
        enemy->position.y = -900.0f;
        Strafe(false);
        const float leftAt = WalkUntilHold(10.0f, 1000);
        EXPECT_FLOAT_EQ(leftAt, 200.0f);
    }
    // Before the middle, lost ground does not stop it.
    r->tactical.firingLine.upper = 1000.0f;
    enemy->position = Vector(0.0f, -900.0f, 0.0f, 1.0f);
    Strafe(false);
    r->nav.meshUnit = 0;
    enemy->position.y = -100.0f;
    Frame();
    EXPECT_EQ(Current(), kRowAim);
}

// The hold lasts its tuned time (at least its animation's blend), plays the
// in-water hold while in water, and then asks for the follow-up row.
TEST_F(AimStatesTest, TheHoldLastsItsTimeThenFollowsUp) {
    struct Case {
        const char* what;
        int16_t minimum, maximum;
        uint8_t blend;
        bool water;
        uint32_t seed;
    };
    const Case cases[] = {{"fixed", 12, 12, 0, false, 1},
                          {"drawn", 10, 40, 0, false, 5},
                          {"the blend is longer", 3, 3, 20, false, 1},
                          {"in water", 6, 6, 0, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line.holdMinimum = c.minimum;
        line.holdMaximum = c.maximum;
        animRows[1].blendFrames = animRows[2].blendFrames = c.blend;
        r->membership.submerged = c.water;
        uint32_t model = c.seed;
        int32_t hold = c.minimum < c.maximum ? c.minimum + NextDraw(&model) % (c.maximum - c.minimum) : c.minimum;
        if (c.blend > hold) hold = c.blend;
        g_randSeed = c.seed;
        Hold(kStateRowIdle);
        EXPECT_EQ(ENEMY_GetPlayingAnim(enemy, kAnimSectionBody), c.water ? Anim(2) : Anim(1));
        // Entered in the frame before; the request comes at the deadline.
        int32_t frames = 1;
        while (Current() == kRowAimHold && frames < 200) {
            Frame();
            ++frames;
        }
        EXPECT_EQ(Current(), kStateRowIdle);
        EXPECT_EQ(frames, hold + 2);
    }
}

// Past the hold a target far off the heading is turned to in place when
// the line's turn set has animations; without them, or within the line's
// threshold, the enemy turns at the line's rate (10 degrees a tick). A
// soldier near its target plays its tracking loop once clock A has run.
TEST_F(AimStatesTest, AfterTheHoldItTurnsOrTracks) {
    line.trackDistance = 100;
    line.trackTicksA = 50;
    struct Case {
        const char* what;
        Vector target;
        bool turnAnims;
        int32_t next;  // the hold (46): it turns where it stands
    };
    // Heading 0 faces -y; +x lies at +90 degrees, (300, -1000) at 16.7.
    const Case cases[] = {
        {"far off with turn animations", Vector(1000, 0, 0), true, kRowAimTurn},
        {"far off without", Vector(1000, 0, 0), false, kRowAimHold},
        {"within the threshold", Vector(300, -1000, 0), true, kRowAimHold},
        {"near: it tracks", Vector(0, -60, 0), true, kRowAimTrack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t i = 0; i < 4; ++i)
            line.turnSet.entries[i] = c.turnAnims ? reinterpret_cast<int16_t*>(&animRows[6 + i % 2]) : nullptr;
        r->perception.slots[0].target = InstanceRef{nullptr, 0};
        enemy->rotation.z = 0.0f;
        Target(c.target);
        Hold(0);
        EXPECT_TRUE(r->anim.flags & kAimPose);
        const float toward = MATH_HeadingBetweenPoints(enemy->position, c.target);
        if (c.next != kRowAimHold) {
            for (int32_t i = 0; i < 80 && Current() == kRowAimHold; ++i) Frame();
            EXPECT_EQ(Current(), c.next);
        } else {
            Frame();
            const float turned = std::fabs(MATH_AngleDifference(enemy->rotation.z, 0.0f));
            EXPECT_GT(turned, 0.0f);
            EXPECT_LE(turned, 2.0f * 10.0f * kMathPi / 180.0f + 1e-4f) << "at most 10 degrees a tick";
            for (int32_t i = 0; i < 20; ++i) Frame();
            EXPECT_EQ(Current(), kRowAimHold);
            EXPECT_NEAR(MATH_AngleDifference(enemy->rotation.z, toward), 0.0f, 1e-4f);
        }
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        r->stateMachine.Request(0, kStateRowIdle, nullptr);
        Frame();
    }
}

// The turn goes toward the best target while there is one and toward the
// request's point without one; either way it ends in the hold, which keeps
// the line record it had before the turn.
TEST_F(AimStatesTest, TheTurnFollowsTheTarget) {
    TurnSet rates{};
    rates.largestRate = 10.0f;
    rates.acceleration = 100.0f;
    struct Case {
        const char* what;
        bool target;
        float heading;
    };
    // The request's point lies at +90 degrees (+x), the target at -90 (-x).
    const Case cases[] = {{"with a target", true, -kMathHalfPi}, {"without", false, kMathHalfPi}};
    // No hold animation: its end would end the turn at once.
    line.hold = 0;
    line.holdMinimum = line.holdMaximum = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->perception.slots[0].target = InstanceRef{nullptr, 0};
        r->perception.slots[0].flags = 0;
        if (c.target) Target(Vector(-1000, 0, 0));
        enemy->rotation.z = 0.0f;
        Hold(kStateRowIdle);
        TurnRequest turn{0, &rates, Vector(1000, 0, 0, 1), 0};
        const StateParams p{&turn, 3};
        Enter(kRowAimTurn, &p);
        for (int32_t i = 0; i < 40 && Current() == kRowAimTurn; ++i) Frame();
        EXPECT_EQ(Current(), kRowAimHold);
        EXPECT_NEAR(MATH_AngleDifference(enemy->rotation.z, MATH_WrapAngle2Pi(c.heading)), 0.0f, 1e-3f);
        for (int32_t i = 0; i < 10 && Current() == kRowAimHold; ++i) Frame();
        EXPECT_EQ(Current(), kStateRowIdle) << "the hold kept its record and follow-up";
    }
}

// The tracking loop plays its animation and goes back to the hold when it
// ends, or after the line's number of loops.
TEST_F(AimStatesTest, TheTrackingLoopCountsItsLoops) {
    Hold(0);
    EnterOnly(kRowAimTrack, nullptr);
    EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), Anim(5));
    // The fixture's animations end as soon as they play: from here on the
    // messages come from the test alone.
    line.hold = line.tracking = 0;
    ENEMY_ClearRequestedAnim(enemy, kAnimSectionBody);
    Hold(0);
    Enter(kRowAimTrack, nullptr);
    EXPECT_FALSE(Tell(kMsgAnimLooped)) << "one loop of two";
    Frame();
    EXPECT_EQ(Current(), kRowAimTrack);
    EXPECT_TRUE(Tell(kMsgAnimLooped));
    Frame();
    EXPECT_EQ(Current(), kRowAimHold);

    Enter(kRowAimTrack, nullptr);
    EXPECT_TRUE(Tell(kMsgAnimEnd));
    Frame();
    EXPECT_EQ(Current(), kRowAimHold);
}

// Getting on or off an object position: the mounted byte, the animation,
// when the state ends and the follow-up attack it hands over to.
TEST_F(AimStatesTest, TakingAndLeavingAnObjectPosition) {
    TuningUseObject use{Anim(8), Anim(9)};
    TuningUseObject still{0, 0};
    const EnemyAttackRecord attack{};
    struct Case {
        const char* what;
        uint8_t getOn;
        uint8_t mounted;
        const TuningUseObject* record;
        bool waitsForAnim;  // ends only at the animation's end
        int32_t anim;       // played on entry, 0 none
        uint8_t mountedOnEntry;
    };
    const Case cases[] = {
        {"on, not mounted", 1, 0, &use, true, 8, 0},
        {"on, already mounted", 1, 1, &use, false, 0, 1},
        {"off, mounted", 0, 1, &use, true, 9, 0},
        {"off, not mounted, no animation", 0, 0, &still, false, 0, 0},
        {"on without an animation", 1, 0, &still, false, 0, 0},
    };
    PerceptionTarget* slot = Target(Vector(0, -500, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->mounted = c.mounted;
        ActionRequest request;
        AI_InitActionRequestForTarget(&request, slot, c.record, &attack,
                                      reinterpret_cast<const void*>(intptr_t(kRowAttackMelee)), c.getOn);
        const StateParams p{&request, kRequestUseObject};
        EnterOnly(kRowUseObject, &p);
        EXPECT_EQ(r->mounted, c.mountedOnEntry);
        EXPECT_EQ(ENEMY_GetRequestedAnim(enemy, kAnimSectionBody), c.anim ? Anim(c.anim) : 0);
        // The update alone, without the animation controller, whose
        // animations here end as soon as they play.
        STATE_GetRow(kRowUseObject)->PostUpdate(enemy, 0);
        if (c.waitsForAnim) {
            EXPECT_EQ(r->stateMachine.channels[0].pending, -1) << "it waits for the animation";
            EXPECT_TRUE(Tell(kMsgAnimEnd));
        }
        const EnemyStateChannel& ch = r->stateMachine.channels[0];
        ASSERT_EQ(ch.pending, kRowAttackMelee);
        const auto* strike = static_cast<const TargetRequest*>(ch.pendingBlock.Data());
        EXPECT_EQ(strike->target.slot, slot);
        EXPECT_EQ(strike->data, &attack);
        EXPECT_EQ(strike->value, 2) << "a mounted attack";
        EXPECT_EQ(r->mounted, c.getOn);
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        r->stateMachine.Request(0, kStateRowIdle, nullptr);
        Frame();
        EXPECT_EQ(r->mounted, c.getOn) << "leaving keeps the request's byte";
    }
}

// A target that is gone by the end gives no follow-up: the state finishes,
// clears its channel and interrupts the tree; so does a use without a
// follow-up attack. A hit that cuts a get-on short still leaves the enemy
// mounted.
TEST_F(AimStatesTest, AUseWithoutATargetOrAttackFinishes) {
    TuningUseObject use{Anim(8), Anim(9)};
    const EnemyAttackRecord attack{};
    const void* followUp = reinterpret_cast<const void*>(intptr_t(kRowAttackMelee));
    Instance* gone = Enemy();
    struct Case {
        const char* what;
        bool slot;
        bool withAttack;
    };
    const Case cases[] = {{"a dead instance", false, true}, {"a stale slot", true, true}, {"no attack", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->mounted = 1;
        ActionRequest request;
        if (c.slot) {
            PerceptionTarget* slot = Target(Vector(0, -500, 0));
            AI_InitActionRequestForTarget(&request, slot, &use, &attack, followUp, 1);
            slot->target.instance->serial += 1;  // it died and the slot is stale
        } else {
            AI_InitActionRequestForInstance(&request, gone, &use, c.withAttack ? &attack : nullptr, followUp, 1);
            if (c.withAttack) gone->serial += 1;
        }
        const StateParams p{&request, kRequestUseObject};
        EnterOnly(kRowUseObject, &p);
        r->stateMachine.AnimJob();
        EXPECT_TRUE(r->tree.flags & kBTInterrupted);
        EXPECT_TRUE(r->tree.flags & kBTInterruptFlag);
        Frame();
        EXPECT_EQ(Current(), -1) << "the channel emptied";
    }

    r->mounted = 0;
    ActionRequest request;
    AI_InitActionRequestAtPoint(&request, Vector(0, -500, 0), &use, &attack, followUp, 1);
    const StateParams p{&request, kRequestUseObject};
    EnterOnly(kRowUseObject, &p);
    EXPECT_EQ(r->mounted, 0);
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    r->stateMachine.Request(0, kStateRowHitReaction, nullptr);
    Frame();
    EXPECT_EQ(r->mounted, 1);
}

}  // namespace

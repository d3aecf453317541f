// The carrying, watching and partner states on kit-built enemies: picking
// up an object someone else holds, the throw's flight, the next-carry
// window, a watch that ignores hits, and the answers to a partner's offer.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/states/classes/carry_states.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/state_params.h"
#include "core/math/angles.h"
#include "physics/rigid_body.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_ring.h"

namespace {

constexpr int32_t kRowThrow = 52;
constexpr int32_t kRowCarryTurn = 51;
constexpr int32_t kRowWatch = 54;
constexpr int32_t kRowAwait = 55;
constexpr int32_t kRowPairedAction = 11;

std::vector<std::pair<Instance*, uint32_t>>* g_posted = nullptr;
uint64_t Note(Instance* instance, uint32_t code, uint32_t) {
    if (g_posted) g_posted->push_back({instance, code});
    return 0;
}

class CarryStatesTest : public enemytest::EnemyFixture {
protected:
    CarryStatesTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        base = kit.Record(0);
        kit.List({base}, base);
        enemy = Enemy();
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        r = Record(enemy);
        r->chain.current = base;
        r->health = 100.0f;
        object = Enemy();
        object->position = Vector(0.0f, -50.0f, 0.0f, 1.0f);
        object->physicsBody = &body;
        target = Enemy();
        g_posted = &posted;
    }
    ~CarryStatesTest() override {
        g_posted = nullptr;
        object->physicsBody = nullptr;
        object->parent = nullptr;
    }

    void Frame() {
        r->stateMachine.UpdateJob();
        r->stateMachine.AnimJob();
        AI_AdvanceClocks(1.0f);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Frame();
    }
    void Enter(int32_t row, const StateParams* params) {
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        r->stateMachine.channels[0].pending = -1;
        r->stateMachine.channels[0].pendingPriority = -1;
        ASSERT_TRUE(r->stateMachine.Request(0, row, params));
        Frame();
        ASSERT_EQ(r->stateMachine.channels[0].current, row);
    }
    bool Tell(uint32_t id, uint32_t word) {
        const uint32_t message[2] = {id, word};
        return r->stateMachine.DispatchMessage(enemy, message);
    }
    CarryRequest Carrying() {
        return CarryRequest{InstanceRef{object, object->serial}, InstanceRef{target, target->serial},
                            enemy->rotation.z};
    }

    TuningRecord* base;
    Instance* enemy;
    Instance* object;
    Instance* target;
    EnemyRecord* r;
    RigidBody body{};
    std::vector<std::pair<Instance*, uint32_t>> posted;
};

// An object held by another enemy cannot be taken; neither can one whose
// body is gone. Either way the enemy gives up and idles.
TEST_F(CarryStatesTest, AnObjectThatCannotBeTakenGivesIdle) {
    TuningCarry carry{};
    carry.facingTolerance = 0.1f;
    kit.Sub(base, 224, carry);
    Instance* other = Enemy();
    struct Case {
        const char* what;
        Instance* holder;
        RigidBody* body;
    };
    const Case cases[] = {{"held by another", other, &body}, {"its body gone", nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object->parent = c.holder;
        object->physicsBody = c.body;
        CarryRequest request = Carrying();
        const StateParams p{&request, kRequestCarry};
        Enter(kStateRowPickUp, &p);
        Frames(3);
        EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowIdle);
        EXPECT_EQ(object->parent, c.holder) << "the holder keeps it";
    }
}

// The window (in seconds) is stamped on leaving for anything but the throw
// and a light hit; equal bounds give one end.
TEST_F(CarryStatesTest, TheNextCarryWindowSkipsTheThrowAndALightHit) {
    struct Bytes {
        uint8_t b[kCarryTuningSize];
    } carry{};
    const int16_t seconds = 20;
    memcpy(&carry.b[kCarryWindowMinimum], &seconds, 2);
    memcpy(&carry.b[kCarryWindowMaximum], &seconds, 2);
    const int16_t longWait = 1000;  // it never reaches the object here
    memcpy(&carry.b[offsetof(TuningCarry, pickUpDelay)], &longWait, 2);
    kit.Sub(base, 224, carry);
    TuningHealth health{};
    kit.Sub(base, 72, health);
    HitReactionRequest light{&health, Vector(1, 0, 0), 0, 0, 1.0f, 0, 0};
    HitReactionRequest heavy{&health, Vector(1, 0, 0), 0, 0, 1.0f, 1, 0};
    const StateParams lightHit{&light, kRequestHitReaction};
    const StateParams heavyHit{&heavy, kRequestHitReaction};
    CarryRequest request = Carrying();
    const StateParams carryParams{&request, kRequestCarry};
    struct Case {
        const char* what;
        int32_t row;
        const StateParams* params;
        bool stamped;
    };
    const Case cases[] = {{"idle", kStateRowIdle, nullptr, true},
                          {"the throw", kRowThrow, &carryParams, false},
                          {"a light hit", kStateRowHitReaction, &lightHit, false},
                          {"a heavier hit", kStateRowHitReaction, &heavyHit, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Enter(kStateRowPickUp, &carryParams);
        r->tactical.windowStart = AiClock{};
        r->tactical.windowEnd = AiClock{};
        r->tactical.windowSecondEnd = AiClock{};
        const AiClock now = AI_Clock;
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, c.row, c.params));
        r->stateMachine.UpdateJob();
        ASSERT_EQ(r->stateMachine.channels[0].current, c.row);
        if (c.stamped) {
            AiClock end = now;
            end.AddSeconds(seconds);
            EXPECT_EQ(r->tactical.windowStart, now);
            EXPECT_EQ(r->tactical.windowEnd, end);
            EXPECT_EQ(r->tactical.windowSecondEnd, end);
        } else {
            EXPECT_EQ(r->tactical.windowEnd, AiClock{});
        }
    }
}

// At 10 units every flight is steep, so the throw takes the shortest time,
// 30 ticks (to the bisection's last step): the launch is (10 / t, 0,
// 1.5 t) scaled to the speed.
TEST_F(CarryStatesTest, AThrowAtTenUnitsFliesThirtyTicks) {
    TuningCarry carry{};
    carry.throwFacingTolerance = kMathPi;
    carry.throwSpeed = 60.0f;
    kit.Sub(base, 224, carry);
    object->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    target->position = Vector(10.0f, 0.0f, 0.0f, 1.0f);
    CarryRequest request = Carrying();
    const StateParams p{&request, kRequestCarry};
    Enter(kRowThrow, &p);
    Frames(3);
    const Vector v = body.linearVelocity;
    const float t = 30.0f + 90.0f / 1024.0f;
    ASSERT_GT(v.z, 0.0f) << "thrown";
    EXPECT_NEAR(v.x / v.z, (10.0f / t) / (1.5f * t), 1e-5f);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 60.0f, 1e-2f);
    EXPECT_NE(r->stateMachine.channels[0].flags & kChannelAcceptAny, 0u) << "finished";
}

// A watch keeps its animation through hits and ends only at its deadline
// while its target stays outside the arc.
TEST_F(CarryStatesTest, AWatchIgnoresHitsAndEndsAtItsDeadline) {
    TuningAttacks attacks{};
    attacks.watchAnimation = Anim(2);
    attacks.watchTicks = 10;
    kit.Sub(base, 180, attacks);
    HeadingArc arc{};
    arc.band = RangeBand{};
    arc.lower = -30;
    arc.upper = 30;
    target->position = Vector(0.0f, 5000.0f, 0.0f, 1.0f);  // behind: heading 0 faces -y
    WatchRequest request{InstanceRef{target, target->serial}, &arc};
    const StateParams p{&request, 27};
    Enter(kRowWatch, &p);
    EXPECT_TRUE(Tell(kMsgHit, 0)) << "a hit is swallowed";
    Frames(5);
    EXPECT_EQ(r->stateMachine.channels[0].current, kRowWatch);
    EXPECT_EQ(r->stateMachine.channels[0].flags & kChannelAcceptAny, 0u);
    EXPECT_EQ(r->tactical.timedFlag, 0);
    Frames(6);
    EXPECT_NE(r->stateMachine.channels[0].flags & kChannelAcceptAny, 0u) << "ends at its deadline";
}

// Waiting for a partner: in mode 0 an offer starts the paired action with
// the offering instance; in mode 1 a declining enemy tells the partner no.
TEST_F(CarryStatesTest, OffersStartThePairOrAreDeclined) {
    TuningPartner partner{};
    partner.invite0 = Anim(1);
    partner.invite1 = Anim(3);
    partner.inviteTicks[0] = 100;
    partner.inviteTicks[1] = 100;
    partner.declineOffers = 1;
    kit.Sub(base, 76, partner);
    Instance* offering = Enemy();
    Instance* second = Enemy();
    second->messageHandler = Note;
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(mode);
        posted.clear();
        const StateParams p{&mode, 30};
        Enter(kRowAwait, &p);
        auto* offer = static_cast<InstancePairMessage*>(MSG_Alloc(sizeof(InstancePairMessage)));
        offer->first = offering;
        offer->second = second;
        EXPECT_TRUE(Tell(kMsgPairOffer, MSG_Word(offer)));
        const EnemyStateChannel& c = r->stateMachine.channels[0];
        if (mode == 0) {
            EXPECT_EQ(c.pending, kRowPairedAction);
            const auto* paired = static_cast<const PairedRequest*>(c.pendingBlock.Data());
            EXPECT_EQ(paired->first, offering);
            EXPECT_EQ(paired->second, second);
            EXPECT_TRUE(posted.empty());
        } else {
            EXPECT_EQ(c.pending, kStateRowSignal);
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].first, second);
            EXPECT_EQ(posted[0].second, 0x800087u);
        }
    }
}

}  // namespace

namespace {

// The carry's turn-in-place hands the carry on at its end: back to the
// pick-up while still turning to the object, to the throw once the object
// is being taken; a hit during the turn ends it.
TEST_F(CarryStatesTest, TheCarryTurnHandsTheCarryOn) {
    TuningCarry carry{};
    carry.facingTolerance = 4.0f;  // any heading will do
    carry.attachDelay = 1000;      // it stays picking up
    struct Case {
        const char* what;
        int32_t pickUpDelay;  // 1000: it stays turning to the object
        int32_t next;
    };
    const Case cases[] = {{"still turning", 1000, kStateRowPickUp}, {"picking up", 0, kRowThrow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        carry.pickUpDelay = int16_t(c.pickUpDelay);
        kit.Sub(base, 224, carry);
        CarryRequest request = Carrying();
        const StateParams p{&request, kRequestCarry};
        Enter(kStateRowPickUp, &p);
        Frames(2);
        // A turn toward a point straight ahead ends at its first update.
        Vector ahead;
        MATH_DirectionFromHeading(&ahead, enemy->rotation.z);
        TurnRequest turn{0, nullptr, Vector(ahead.x * 500.0f, ahead.y * 500.0f, 0.0f, 1.0f), 0};
        const StateParams t{&turn, kRequestTurn};
        Enter(kRowCarryTurn, &t);
        const EnemyStateChannel& ch = r->stateMachine.channels[0];
        ASSERT_EQ(ch.pending, c.next);
        ASSERT_EQ(ch.pendingBlock.kind, kRequestCarry);
        const auto* handed = static_cast<const CarryRequest*>(ch.pendingBlock.Data());
        EXPECT_EQ(handed->object.instance, object);
        EXPECT_EQ(handed->throwTarget.instance, target);
        Frames(3);
        EXPECT_EQ(ch.current, c.next) << "the object is still there to carry";
    }
    CarryRequest request = Carrying();
    const StateParams p{&request, kRequestCarry};
    Enter(kStateRowPickUp, &p);
    TurnRequest turn{0, nullptr, Vector(0.0f, 5000.0f, 0.0f, 1.0f), 0};
    const StateParams t{&turn, kRequestTurn};
    Enter(kRowCarryTurn, &t);
    EXPECT_FALSE(Tell(kMsgHit, 0));
    EXPECT_TRUE(r->stateMachine.channels[0].flags & kChannelAcceptAny) << "a hit ends the turn";
}

}  // namespace

// Interaction actions driven by the messages and frames that carry them:
// the grab tool's contact delivers once, the hit modes choose the blend's
// transition variant, a record without damage or push still shows itself,
// the frame step delivers only at its moment, and a melee reaction draws on
// the shared generator only when its move has a range.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "core/util/random.h"
#include "player/blend/interpo_blend.h"
#include "player/player_anim.h"
#include "player/states/interaction_actions.h"
#include "player/targets/target_lists.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/statemachine/state_messages.h"

namespace {

using namespace playertest;

// An object that keeps the codes it is told and answers query 221 with the
// object it is linked to.
struct Probe {
    Instance* linked = nullptr;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> payloads;
    int Count(uint32_t code) const { return int(std::count(codes.begin(), codes.end(), code)); }
};
std::deque<Probe> s_probes;

uint64_t ProbeQuery(Instance* instance, uint32_t code) {
    const Probe* p = static_cast<Probe*>(instance->classData);
    return code == 221 && p->linked ? uint32_t(uintptr_t(p->linked)) : 0;
}

uint64_t ProbeMessage(Instance* instance, uint32_t code, uint32_t payload) {
    Probe* p = static_cast<Probe*>(instance->classData);
    p->codes.push_back(code);
    p->payloads.push_back(payload);
    return 0;
}

constexpr uint32_t kHit = 0x1000000, kReaction = 0x200007;

class InteractionTest : public PlayerTest {
public:
    void Start() {
        Birth();
        ASSERT_NE(gPlayer, nullptr);
        target = Probed(nullptr);
        hook = Probed(target);
        record = new TargetRecord();
        INSTANCE_RefSet(&record->instance, target);
        PLAYER_SetStrikeTarget(record);
    }
    ~InteractionTest() override {
        if (gPlayer) {
            gPlayer->interactBlock = nullptr;
            gPlayer->meleeMove = nullptr;
            gPlayer->strikeTarget.Assign(nullptr);
        }
        delete record;
    }
    Instance* Probed(Instance* linked) {
        Instance* instance = Born(Load(kCrate));
        s_probes.emplace_back();
        s_probes.back().linked = linked;
        instance->classData = &s_probes.back();
        instance->queryHandler = ProbeQuery;
        instance->messageHandler = ProbeMessage;
        return instance;
    }
    static Probe& Of(Instance* instance) { return *static_cast<Probe*>(instance->classData); }
    // A message through the action's handler; true when it was consumed.
    bool Send(uint32_t code, uintptr_t data) {
        StateMessage m{code, data};
        return PLAYER_InteractionHandleMessage(object, &m) == nullptr;
    }
    static InteractionActionRecord Record(uint8_t flags, float damage, float push) {
        InteractionActionRecord r{};
        r.flags = flags;
        r.segment = -1;
        r.event = 255;
        r.damage = damage;
        r.push = push;
        r.actionAnim = r.deliveryAnim = r.followUpAnim = -1;
        return r;
    }

    Instance* target = nullptr;
    Instance* hook = nullptr;
    TargetRecord* record = nullptr;
};

TEST_F(InteractionTest, TheToolsContactDeliversOnce) {
    Start();
    const InteractionActionRecord r = Record(INTERACT_THROUGH_HOOK, 5.0f, 0.0f);
    PLAYER_BeginInteraction(&r);
    EXPECT_EQ(Of(target).Count(0x2000004), 1);  // told it is the strike target
    INSTANCE_RefSet(&gPlayer->grabToolTarget, hook);
    Instance* caught = Probed(target);
    EXPECT_TRUE(Send(0x800084, uintptr_t(caught)));
    EXPECT_TRUE(Send(0x800084, uintptr_t(caught)));
    EXPECT_EQ(Of(target).Count(kHit), 1);
    EXPECT_EQ(gPlayer->carryTaken, 1);
    // The end tells the hooked object to let go and the target the action is over.
    PLAYER_EndInteractionAction();
    EXPECT_EQ(Of(hook).Count(0x800087), 1);
    EXPECT_EQ(Of(target).Count(0x2000006), 1);
    EXPECT_EQ(gPlayer->interactBlock, nullptr);
}

TEST_F(InteractionTest, HitModesChooseTheTransitionVariant) {
    const struct {
        int32_t mode;
        int32_t variant;
        int hits;
    } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 2, 0}};
    Start();
    ASSERT_NE(gPlayer->blend, nullptr);
    const InteractionActionRecord r = Record(INTERACT_THROUGH_HOOK, 5.0f, 0.0f);
    INSTANCE_RefSet(&gPlayer->grabToolTarget, hook);
    Instance* caught = Probed(target);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Of(target).codes.clear();
        gPlayer->interactBlock = &r;
        gPlayer->carryTaken = 0;
        gPlayer->actionHitMode = c.mode;
        gPlayer->blend->requestedVariant = -1;
        Send(0x800084, uintptr_t(caught));
        EXPECT_EQ(gPlayer->blend->requestedVariant, c.variant);
        EXPECT_EQ(Of(target).Count(kHit), c.hits);
    }
    // A contact with something not linked to the target asks for variant 1.
    gPlayer->actionHitMode = 0;
    gPlayer->carryTaken = 0;
    gPlayer->blend->requestedVariant = -1;
    Send(0x800084, uintptr_t(Probed(nullptr)));
    EXPECT_EQ(gPlayer->blend->requestedVariant, 1);
}

TEST_F(InteractionTest, NoDamageAndNoPushStillShowTheAction) {
    Start();
    InteractionActionRecord r = Record(0, 0.0f, 0.0f);
    r.kind = 1;
    r.deliveryAnim = 3;
    gPlayer->interactBlock = &r;
    gPlayer->eventFlags = 0;
    gPlayer->contactObject = target;
    EXPECT_TRUE(Send(0x4010405, 0));
    EXPECT_EQ(gPlayer->carryTaken, 1);
    EXPECT_EQ(PLAYER_GetLayerAnimIndex(1), 3);  // the delivery animation on the upper layer
    EXPECT_EQ(gPlayer->eventFlags & 0x2000, 0x2000u);  // kind 1's flag word
    EXPECT_EQ(Of(target).Count(kHit), 0);
    EXPECT_EQ(Of(target).Count(kReaction), 0);
    // A push alone reaches the target.
    r.push = 10.0f;
    gPlayer->carryTaken = 0;
    Send(0x4010405, 0);
    EXPECT_EQ(Of(target).Count(kReaction), 1);
    // Action kinds beyond the table set no flag word.
    r.kind = 12;
    gPlayer->carryTaken = 0;
    gPlayer->eventFlags = 0;
    Send(0x4010405, 0);
    EXPECT_EQ(gPlayer->eventFlags, 0u);
}

// The frame step delivers in the frame the timer reads exactly 0.
TEST_F(InteractionTest, TheFrameStepDeliversOnlyAtItsMoment) {
    const struct {
        float timer;
        int hits;
        float after;
    } cases[] = {{0.5f, 0, 0.5f}, {0.001f, 0, 0.001f}, {0.0f, 1, -1.0f}, {-1.0f, 0, -1.0f}};
    Start();
    const InteractionActionRecord r = Record(0, 5.0f, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer);
        Of(target).codes.clear();
        gPlayer->interactBlock = &r;
        gPlayer->carryTaken = 0;
        gPlayer->actionHitMode = 0;
        gPlayer->flightTimeLeft = c.timer;
        PLAYER_InteractionProcess(object);
        EXPECT_EQ(Of(target).Count(kHit), c.hits);
        EXPECT_FLOAT_EQ(gPlayer->flightTimeLeft, c.after);
    }
}

// The generator's rule, computed apart.
uint32_t Step(uint32_t seed) {
    return seed * 1103515245u + 12345u;
}

TEST_F(InteractionTest, AMeleeReactionDrawsOnTheGeneratorOnlyWithARange) {
    Start();
    Instance* attacker = Probed(nullptr);
    const struct {
        uint16_t strengthRange;
        uint16_t angleRange;
        int draws;
    } cases[] = {{0, 0, 0}, {7, 0, 1}, {0, 5, 1}, {7, 5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draws);
        MeleeMoveRecord m{};
        m.strength = 100;
        m.strengthRange = c.strengthRange;
        m.angle = 10;
        m.angleRange = c.angleRange;
        gPlayer->meleeMove = &m;
        g_randSeed = 777;
        uint32_t expected = 777;
        for (int i = 0; i < c.draws; ++i) expected = Step(expected);
        Of(target).codes.clear();
        PLAYER_SendMeleeReaction(target, attacker, 1.0f, 0);
        EXPECT_EQ(g_randSeed, expected);
        EXPECT_EQ(Of(target).Count(kReaction), 1);
    }
    // Without a move nothing is sent.
    gPlayer->meleeMove = nullptr;
    Of(target).codes.clear();
    PLAYER_SendMeleeReaction(target, attacker, 1.0f, 0);
    EXPECT_EQ(Of(target).Count(kReaction), 0);
}

}  // namespace

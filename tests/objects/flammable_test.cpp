// Flammable objects: catching, burning down, hurting and spreading, set-fire
// amounts, restores, and siblings burning on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/flammable.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_passes.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// A family that routes its messages and queries through the fire, as the
// burning families do, and writes down its flame events.
std::vector<std::pair<Instance*, int16_t>> s_flames;
// Notes each flame event under the instance that got it, then hands the message on, so the fire
// still acts on it. Because the noting comes first, an event raised while another is being handled
// is listed after it. The event number is the first two bytes at the address carried in the data.
uint64_t FireMessage(Instance* instance, uint32_t code, uint32_t data) {
    MessagePair message{code, data};
    if (code == kMsgFlameEvent) {
        int16_t n;
        memcpy(&n, reinterpret_cast<const void*>(uintptr_t(data)), 2);
        s_flames.push_back({instance, n});
    }
    PHYSOB_FlammableMessage(instance, &message);
    return 0;
}
uint64_t FireQuery(Instance* instance, uint32_t code) {
    // These codes are answered by the fire and all the rest by the default query, so an object
    // under test replies to both kinds.
    for (uint32_t own : {1u, 23u, 43u, 82u, 152u, 163u, 164u})
        if (code == own) return PHYSOB_FlammableQuery(instance, code);
    return PHYSOB_DefaultQuery(instance, code);
}

// What a bystander heard: hit amounts and fires in reach.
std::vector<float> s_hits;
int32_t s_reaches;
// Counts what reaches it and passes nothing on, so a bystander never reacts. The hit amount is
// copied at once, leaving no pointer into the payload.
uint64_t Bystander(Instance*, uint32_t code, uint32_t data) {
    if (code == kMsgHit) s_hits.push_back(reinterpret_cast<const HitPayload*>(uintptr_t(data))->amount);
    if (code == kMsgFireInReach) ++s_reaches;
    return 0;
}
// Answers query 1 with the flammable category and everything else with 0, which makes a plain post
// look like something that can burn.
uint64_t FlammableKind(Instance*, uint32_t code) {
    return code == 1 ? kFlammableCategory : 0;
}

// With a burn rate of 1 the fuel reads as seconds of burning: 3.0 lasts about three seconds. The
// spread interval of 100 seconds keeps spreading out of the tests that do not shorten it, and
// fields not set here, such as the damage rate, stay zero.
FlammableConfig Config(int16_t flags, float fuel, float radius) {
    FlammableConfig c{};
    c.flags = flags;
    c.fuel = fuel;
    c.burnRate = 1.0f;
    c.spreadInterval = 100.0f;
    c.lowThreshold = 1.0f;
    c.radius = radius;
    return c;
}

class FlammableTest : public PhysObTest {
public:
    // The records are file-wide and outlive a test, so each test starts by emptying them.
    FlammableTest() {
        s_flames.clear();
        s_hits.clear();
        s_reaches = 0;
        ObjectDesc wood = Physical("wood", 1, PHYSOBKIT_DataBlock(Block(4)));
        wood.flags2 = kObjectFlammable;
        kit.objects = {wood, Object("post", 2)};
        Open();
    }
    // The handlers go in before the fire is configured, so whatever the configuration sends or
    // asks already passes through them.
    Instance* Wood(const FlammableConfig& config, Vector at = Vector(0, 0, 0)) {
        Instance* wood = Born(Load(1), at);
        wood->messageHandler = FireMessage;
        wood->queryHandler = FireQuery;
        PHYSOB_ConfigureFlammable(wood, &config);
        return wood;
    }
    Instance* Post(Vector at, uint64_t (*query)(Instance*, uint32_t) = nullptr) {
        Instance* post = Born(Load(2), at);
        post->messageHandler = Bystander;
        post->queryHandler = query;
        return post;
    }
    // Steps the fire of this one object only; other instances stand still however many frames run.
    // The frame time stays set afterwards.
    static void Frames(Instance* wood, int32_t n, int32_t ms) {
        g_gameTracker.frameTimeMs = ms;
        for (int32_t i = 0; i < n; ++i) PHYSOB_UpdateFlammable(wood, &g_gameTracker);
    }
    // Keeps the order in which the events arrived, which the tests compare as well as the numbers.
    std::vector<int16_t> Flames(Instance* of) {
        std::vector<int16_t> out;
        for (auto& [who, n] : s_flames)
            if (who == of) out.push_back(n);
        return out;
    }
};

TEST_F(FlammableTest, ALitObjectBurnsThroughItsFuelAndGoesOut) {
    Instance* wood = Wood(Config(kFlameLitAtStart, 3.0f, 6.0f));
    EXPECT_NE(wood->object->flags2 & kObjectFlammable, 0u);
    EXPECT_EQ(wood->flammableState->state, FLAME_CATCHING);
    EXPECT_EQ(MSG_Query<kQueryKeepsAwake>(wood), 1u);
    // A second a frame: the first at half rate (2.5 left), then 1.5 and
    // 0.5; the fourth finds it low and burns the rest (out); the fifth finds
    // it low again and empty (smouldering); the sixth stops it.
    const int32_t states[] = {FLAME_BURNING, FLAME_BURNING,     FLAME_BURNING,   FLAME_GOING_OUT,
                              FLAME_SMOULDERING, FLAME_BURNT_OUT, FLAME_BURNT_OUT};
    // The seventh frame repeats the last state to show that a stopped fire stays stopped and sends
    // no further event. The low and out events come twice, once for the fourth frame and once for
    // the fifth.
    for (int32_t expected : states) {
        Frames(wood, 1, 1000);
        EXPECT_EQ(wood->flammableState->state, expected);
    }
    EXPECT_EQ(Flames(wood), (std::vector<int16_t>{kFlameEventStarts, kFlameEventLow, kFlameEventOut, kFlameEventLow,
                                                  kFlameEventOut, kFlameEventStopped}));
    EXPECT_EQ(MSG_Query<kQueryBurning>(wood), 0u);
    EXPECT_EQ(MSG_Query<kQueryNotBurning>(wood), 1u);
    EXPECT_EQ(MSG_Query<kQueryKind>(wood) & kFlammableCategory, kFlammableCategory);
}

TEST_F(FlammableTest, FiresReachEachOtherWithinTheSumOfTheirRadii) {
    for (float radius : {6.0f, 4.0f}) {
        SCOPED_TRACE(radius);
        FlammableConfig lit = Config(kFlameLitAtStart, 100.0f, radius);
        lit.spreadInterval = 0.1f;
        Instance* a = Wood(lit);
        Instance* b = Wood(Config(kFlameCatchesAny, 100.0f, radius), Vector(10, 0, 0));
        Instance* strongOnly = Wood(Config(kFlameCatchesStrong, 100.0f, radius), Vector(0, 10, 0));
        // Only the first fire is stepped, so a change in the others can come only from its
        // spreading. The half-rate first frame gives 0.05 s and the second brings 0.15 s, past the
        // interval of 0.1 s.
        Frames(a, 3, 100);
        // 10 apart: 6 + 6 reach, 4 + 4 do not; a fire without 0x2000 or
        // 0x4000 never lights an object that catches only from those.
        EXPECT_EQ(b->flammableState->state, radius == 6.0f ? FLAME_CATCHING : FLAME_UNLIT);
        EXPECT_EQ(strongOnly->flammableState->state, FLAME_UNLIT);
        // The fires of one radius must be gone before the next round, or the wider ones would
        // still be standing at the same places.
        for (Instance* i : {a, b, strongOnly}) INSTANCE_Remove(i, 0, 1);
    }
}

TEST_F(FlammableTest, DamageHitsOnceASecondWithTheRateAndSpreadsSettleAtAQuarterSecond) {
    FlammableConfig c = Config(kFlameLitAtStart, 100.0f, 50.0f);
    c.damageRate = 7.0f;
    c.spreadInterval = 0.1f;
    Instance* wood = Wood(c);
    Post(Vector(0, 0, 0), FlammableKind);
    // Quarter-second frames: 0.875 after the half-rate frame, then 1.75 a
    // frame: 7.875 at frame 5, then exactly 7 every four frames.
    std::vector<int32_t> hitFrames, spreadFrames;
    // Counts are taken before each frame and compared after it, so a frame is listed once however
    // many messages it brought.
    for (int32_t frame = 1; frame <= 13; ++frame) {
        const size_t hits = s_hits.size();
        const int32_t reaches = s_reaches;
        Frames(wood, 1, 250);
        if (s_hits.size() > hits) hitFrames.push_back(frame);
        if (s_reaches > reaches) spreadFrames.push_back(frame);
    }
    EXPECT_EQ(hitFrames, (std::vector<int32_t>{5, 9, 13}));
    // Each hit carries the rate itself, 7, even at frame 5 where 7.875 had gathered.
    EXPECT_EQ(s_hits, (std::vector<float>{7.0f, 7.0f, 7.0f}));
    // 0.125 s after the half-rate frame, 0.375 at the second passes 0.1;
    // from then on a quarter second a frame, one spread each.
    EXPECT_EQ(spreadFrames, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(wood->flammableState->spreadInterval, 0.25f);

    c.damageRate = 0.0f;
    Instance* harmless = Wood(c, Vector(500, 0, 0));
    s_hits.clear();
    Frames(harmless, 20, 250);
    EXPECT_TRUE(s_hits.empty());
}

TEST_F(FlammableTest, SetFireAmountsLightDouseAndPutOut) {
    struct Case {
        int32_t from;
        int32_t amount;
        int32_t to;
        std::vector<int16_t> events;
    };
    const Case cases[] = {
        {FLAME_UNLIT, 3, FLAME_LOW, {kFlameEventStarts, kFlameEventLow}},  // lit, then event 3 at once
        {FLAME_UNLIT, 1, FLAME_CATCHING, {}},
        {FLAME_GOING_OUT, 1, FLAME_BURNING, {kFlameEventStarts}},
        {FLAME_UNLIT, -1, FLAME_UNLIT, {kFlameEventDoused}},
        {FLAME_BURNING, -1, FLAME_DOUSED, {kFlameEventDoused}},
        {FLAME_BURNT_OUT, -1, FLAME_FINISHED, {kFlameEventDoused}},
        {FLAME_LOW, 0, FLAME_UNLIT, {kFlameEventStopped}},
        {FLAME_DOUSED, 0, FLAME_FINISHED, {kFlameEventStopped}},
        {FLAME_FINISHED, 1, FLAME_FINISHED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.amount);
        Instance* wood = Wood(Config(0, 10.0f, 6.0f));
        // The state is written straight in, so each row starts there without burning its way to
        // it. Events are cleared next, leaving only those the amount causes.
        wood->flammableState->state = c.from;
        s_flames.clear();
        // The amount travels as an unsigned word: -1 goes out as 0xFFFFFFFF and has to be read
        // back as signed.
        MSG_Post<kMsgSetFire>(wood, uint32_t(c.amount));
        EXPECT_EQ(wood->flammableState->state, c.to);
        EXPECT_EQ(Flames(wood), c.events);
        INSTANCE_Remove(wood, 0, 1);
    }
}

TEST_F(FlammableTest, ARestoredBurningGroupShowsTheFlameWithoutBurningFuel) {
    Instance* wood = Wood(Config(0, 10.0f, 6.0f));
    struct {
        int32_t group;
        float fuel;
    } saved{1, 5.0f};
    // Group 1 brings back the flame event and the saved fuel but leaves the state unlit. That is
    // why the 30 seconds below, six times what 5.0 of fuel would last, use up none of it.
    MSG_Post<kMsgRestoreState>(wood, MSG_PushSavedData(8, &saved));
    EXPECT_EQ(wood->flammableState->state, FLAME_UNLIT);
    EXPECT_EQ(Flames(wood), (std::vector<int16_t>{kFlameEventStarts}));
    EXPECT_EQ(wood->flammableState->fuelLeft, 5.0f);
    Frames(wood, 30, 1000);
    EXPECT_EQ(wood->flammableState->fuelLeft, 5.0f);

    // The save record: the group, then the fuel.
    wood->flammableState->state = FLAME_SMOULDERING;
    const uint8_t* record = reinterpret_cast<const uint8_t*>(uintptr_t(MSG_Query<kQuerySavedData>(wood)));
    int32_t group;
    // The group sits 16 bytes into the answer. A smouldering fire is saved as group 2, apart from
    // the burning group 1 restored above.
    memcpy(&group, record + 16, 4);
    EXPECT_EQ(group, 2);
}

// Both instances are born from the same object, and the flammable flag sits on that object, not on
// the instance. Removing one must therefore leave the flag set for the other. The frames run
// through the pass over all instances here, and the drop in fuel shows that the sibling is still
// being stepped.
TEST_F(FlammableTest, RemovingOneBurningInstanceLeavesItsSiblingBurning) {
    Instance* first = Wood(Config(kFlameLitAtStart, 100.0f, 6.0f));
    Instance* second = Wood(Config(kFlameLitAtStart, 100.0f, 6.0f), Vector(300, 0, 0));
    g_gameTracker.frameTimeMs = 100;
    INSTANCE_ProcessAll();
    EXPECT_EQ(second->flammableState->state, FLAME_BURNING);
    INSTANCE_Remove(first, 0, 1);
    EXPECT_NE(second->object->flags2 & kObjectFlammable, 0u);
    const float fuel = second->flammableState->fuelLeft;
    INSTANCE_ProcessAll();
    EXPECT_LT(second->flammableState->fuelLeft, fuel);
}

}  // namespace

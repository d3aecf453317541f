// Breakable objects: the staged breakable and the throwable, their damage,
// stages, breaks and flights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/angles.h"
#include "objects/anim_sets.h"
#include "objects/breakables/breakable.h"
#include "objects/breakables/staged_breakable.h"
#include "tests/objects/physob_test_kit.h"
#include "tools/units/section_builder.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// The lambda holds its own copy of k, so the block is still written correctly if the caller's k
// has since changed or gone out of scope, and one k can serve several objects.
ObjectDesc BreakableObject(const std::string& name, int32_t id, const KitBreakable& k) {
    ObjectDesc o = Object(name, id);
    o.flags = kObjectPhysical;
    o.dataBlock = [k](SectionBuilder& b) { return PHYSOBKIT_PutBreakable(b, k); };
    return o;
}

// What a listening instance heard: every message, and query 1 answering the
// physical kind (broadcasts to physical objects reach it) and a carrier's
// bits (a filter may accept it).
struct Heard {
    // The code as received, except in the rebuild test, where the crate's own handler sets the top
    // bit to mark what it heard itself.
    uint32_t code;
    // Filled only for kMsgHit with a payload; for other messages it stays zeroed.
    HitPayload hit;
};
// Handlers are plain functions with no room for a fixture pointer, so they reach the running
// test's list through this. It is null between fixtures, and Listen then records nothing.
std::vector<Heard>* s_messages;

// The data word of a hit is an address squeezed into 32 bits. The payload is copied during the
// call, so a test can read it after the post has returned without relying on the sender's memory.
uint64_t Listen(Instance*, uint32_t code, uint32_t data) {
    if (!s_messages) return 0;
    Heard h{code, {}};
    if (code == kMsgHit && data) memcpy(&h.hit, reinterpret_cast<const void*>(uintptr_t(data)), sizeof h.hit);
    s_messages->push_back(h);
    return 0;
}
uint64_t PhysicalKind(Instance*, uint32_t code) {
    return code == kQueryKind ? 0x320 : 0;
}

// Ties the global hooks to one test's lifetime: the constructor publishes the message list, and
// the destructor withdraws it and clears the player pointer, so neither global outlives what it
// points to.
class BreakableTest : public PhysObTest {
public:
    BreakableTest() { s_messages = &messages; }
    ~BreakableTest() override {
        s_messages = nullptr;
        g_gameTracker.playerInstance = nullptr;
    }
    // The handlers are swapped in after birth, so messages sent while the instance is being born
    // are not recorded.
    Instance* Listener(ObjectData* object) {
        Instance* i = Born(object);
        i->messageHandler = Listen;
        i->queryHandler = PhysicalKind;
        return i;
    }
    // A hit from source with an amount and an id word.
    static HitPayload* Hit(Instance* source, float amount, int32_t id) {
        // The id is the payload's repeat check: two hits with the same id count as one blow, while
        // -1 marks a hit without an id. A receiver reads it back as wordF.
        return MSG_NewHit(source, source, 0, amount, 0, 0, 0, -1, 0, 0, id, 0, nullptr, nullptr, 255, -1, 0,
                          nullptr, 0, 1.0f);
    }
    // Answers whole points only: a health of 2.99 reads as 2, so fractions have to be tested
    // through their effects.
    static int64_t Health(Instance* i) { return int64_t(INSTANCE_Query(i, 119)); }
    // Runs one frame's processing without moving the clock; tests that depend on time set
    // gameTimeMs themselves.
    void Step(Instance* i) { i->processHandler(i, &g_gameTracker); }
    std::vector<Heard> messages;
};

// The lower edge of a share belongs to the better stage: with four stages, 75 is still stage 0 and
// 74 is stage 1. When the last stage is the broken look, health 0 stops one stage earlier, at 2 of
// 0 to 3. With one stage or none there is nothing to divide, and the answer stays 0.
TEST(StageFromHealth, FollowsTheShareOfHealthLeft) {
    const struct {
        int32_t stages;
        float health, maximum;
        bool lastIsBroken;
        int32_t stage;
    } cases[] = {
        // Four stages of 100: each covers a quarter, the top one includes
        // the maximum.
        {4, 100, 100, false, 0}, {4, 75, 100, false, 0}, {4, 74, 100, false, 1},
        {4, 25, 100, false, 2},  {4, 0, 100, false, 3},
        // The last stage is the broken look: three stages share the health.
        {4, 100, 100, true, 0},  {4, 66, 100, true, 1},  {4, 0, 100, true, 2},
        {1, 0, 100, true, 0},    {0, 50, 100, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PHYSOB_StageFromHealth(c.stages, c.health, c.maximum, c.lastIsBroken), c.stage)
            << c.stages << " stages, health " << c.health << (c.lastIsBroken ? " last broken" : "");
}

TEST(SolveBallistic, AFlightEndsOnItsTarget) {
    const Vector start(0, 0, 0);
    const struct {
        Vector target;
        float speed;
        float frames;
    } cases[] = {
        {Vector(300, 400, 0), 10.0f, 50.0f},     // 500 units at 10 a frame
        {Vector(300, 400, -120), 0.0f, 450.0f},  // no speed: the longest flight
        {Vector(0, 3, 0), 10.0f, 1.0f},          // the shortest flight
    };
    // Flight time is distance over speed, held between the 1 and 450 passed in: 500 / 10 gives 50,
    // 3 / 10 = 0.3 is raised to 1, and a speed of 0 takes 450 instead of dividing by zero.
    for (const auto& c : cases) {
        const BallisticSolution s = PHYSOB_SolveBallistic(start, c.target, 1, 450, 0, c.speed, 1, -kThrowGravity);
        EXPECT_FLOAT_EQ(s.time, c.frames);
        EXPECT_LE(s.verticalAccel, 0.0f);
        const float T = s.time;
        // The start is at height 0, so v T + a T^2 / 2 must equal the target's own z, including
        // the one 120 below.
        EXPECT_NEAR(s.verticalSpeed * T + s.verticalAccel * T * T * 0.5f, c.target.z, 1e-2f);
    }
}

TEST_F(BreakableTest, HitsCountOnceByIdAndOnlyFromAcceptedSources) {
    KitBreakable k;
    k.hitFilter = kHitFilterPlayer;
    k.stages = {{}, {}, {}, {}};
    kit.objects = {BreakableObject("crate", 1, k), Object("hero", 2), Object("rat", 3)};
    Open();
    Instance* crate = Born(Load(1));
    Instance* hero = Born(Load(2));
    Instance* rat = Born(Load(3));
    // The filter accepts only the player, and this global is what makes hero the player; rat stays
    // an ordinary instance.
    g_gameTracker.playerInstance = hero;
    const struct {
        Instance* source;
        int32_t id;
        int64_t health;  // after the hit
        uint64_t taken, refused;
    } hits[] = {
        {hero, 5, 90, 1, 0},   // applied
        {hero, 5, 90, 0, 0},   // the same blow again: nothing at all
        {hero, -1, 80, 1, 0},  // no id: never a repeat
        {hero, -1, 70, 1, 0},
        {rat, 6, 70, 0, 1},    // not a source the filter names
        {hero, 6, 70, 0, 0},   // the refused blow's id is remembered
        {hero, 7, 60, 1, 0},
    };
    // The rows run against one crate and build on each other, both in health and in the remembered
    // id, so they cannot be reordered on their own.
    for (const auto& h : hits) {
        SCOPED_TRACE(h.id);
        MSG_Post<kMsgHit>(crate, Hit(h.source, 10, h.id));
        EXPECT_EQ(Health(crate), h.health);
        EXPECT_EQ(INSTANCE_Query(crate, 117), h.taken);
        EXPECT_EQ(INSTANCE_Query(crate, 118), h.refused);
        // Without this step the second row would still see the first row's "taken" answer of 1,
        // where it expects 0 for a repeated blow.
        Step(crate);  // the frame's results age away
    }
    EXPECT_EQ(INSTANCE_Query(crate, 104), 7u);
}

// Three stages give a starting health just under 3, and each hit takes 1 whatever its amount:
// 2.99, 1.99, 0.99, then below zero. The first two hits therefore show stages 1 and 2, and the
// third breaks the vase.
TEST_F(BreakableTest, StagesAdvanceHitByHitWhenHealthCountsStages) {
    KitBreakable k;
    k.stagedFlags = kStagedCountsHits;
    k.maxHealth = 100;  // rewritten to the stage count
    k.stages = {{}, {}, {}};
    kit.objects = {BreakableObject("vase", 1, k), Object("hero", 2)};
    Open();
    Instance* vase = Born(Load(1));
    Instance* hero = Born(Load(2));
    g_gameTracker.playerInstance = hero;
    EXPECT_EQ(Health(vase), 2);  // 2.99
    const int32_t stagesAfter[] = {1, 2};
    for (int32_t hit = 0; hit < 2; ++hit) {
        // The loop counter doubles as the hit id, so each blow is new and none is dropped as a
        // repeat.
        MSG_Post<kMsgHit>(vase, Hit(hero, 50, hit));  // any amount costs 1
        Step(vase);
        EXPECT_EQ(INSTANCE_Query(vase, 193), 0u);
        EXPECT_EQ(static_cast<StagedBreakableRecord*>(vase->classData)->stage, stagesAfter[hit]);
    }
    // Half a point would leave 0.49 if amounts counted; the break shows that this hit cost a full
    // 1 as well. No step follows, because the break happens while the message is handled.
    MSG_Post<kMsgHit>(vase, Hit(hero, 0.5f, 2));
    EXPECT_EQ(INSTANCE_Query(vase, 193), 1u);
    EXPECT_EQ(INSTANCE_Query(vase, 115), 1u);
}

TEST_F(BreakableTest, ABreakTellsEveryPhysicalObjectAndItCanBeRebuilt) {
    KitBreakable k;
    k.stages = {{}, {}};
    kit.objects = {BreakableObject("crate", 1, k), Object("ear", 2), Object("hero", 3)};
    Open();
    Instance* crate = Born(Load(1));
    Instance* ear = Listener(Load(2));
    g_gameTracker.playerInstance = Born(Load(3));
    // The crate hears its own broadcast too.
    crate->messageHandler = [](Instance* i, uint32_t code, uint32_t data) -> uint64_t {
        // The top bit separates the crate's copy of the broadcast from the one the ear records in
        // the same list. Everything is then forwarded to the regular handler; otherwise the health
        // and rebuild messages below would have no effect on the crate.
        if (code == kMsgBreakBroadcast && s_messages) s_messages->push_back({code | 0x80000000u, {}});
        return PHYSOB_ForwardMessage(i, code, data);
    };
    MSG_Post<kMsgSetHealth>(crate, 0);
    ASSERT_EQ(INSTANCE_Query(crate, 193), 1u);
    int32_t own = 0, other = 0;
    // The ear records every message it gets, so the broadcasts are counted by code and not by the
    // length of the list.
    for (const Heard& h : messages) {
        own += h.code == (kMsgBreakBroadcast | 0x80000000u);
        other += h.code == kMsgBreakBroadcast;
    }
    EXPECT_EQ(own, 1);
    EXPECT_EQ(other, 1);
    (void)ear;
    // The break animation is none: its end comes at once, then the crate is
    // hidden.
    for (int32_t f = 0; f < 3; ++f) Step(crate);
    EXPECT_NE(crate->flags & 0x800u, 0u);
    EXPECT_EQ(INSTANCE_Query(crate, 178), 0u);
    // A rebuild undoes both effects of the break: the crate is present again and its health is
    // back at the full 100.
    MSG_Post<kMsgRebuild>(crate);
    EXPECT_EQ(INSTANCE_Query(crate, 178), 1u);
    EXPECT_EQ(Health(crate), 100);
}

TEST_F(BreakableTest, ACollectableHolderIgnoresImpactsButTakesHits) {
    KitBreakable k;
    k.impactDamage = 10;
    k.stages = {{}};
    // Holder and box share the same data, so the block cannot explain their different answers to
    // an impact; the holder's name sets it apart.
    kit.objects = {BreakableObject("CollectableHolder_3", 1, k), BreakableObject("box", 2, k), Object("hero", 3)};
    Open();
    Instance* holder = Born(Load(1));
    Instance* box = Born(Load(2));
    Instance* hero = Born(Load(3));
    g_gameTracker.playerInstance = hero;
    // The payload's amount is 0, so the 10 points the box loses come from its impactDamage.
    for (Instance* i : {holder, box})
        MSG_Post<kMsgImpact>(i, Hit(hero, 0, -1));
    EXPECT_EQ(Health(holder), 100);
    EXPECT_EQ(Health(box), 90);
    MSG_Post<kMsgHit>(holder, Hit(hero, 10, -1));
    EXPECT_EQ(Health(holder), 90);
}

// Only group 0 derives a stage from the saved health: 30 of 100 over four stages falls in the 25
// to 50 share, stage 2. Group 1 comes back broken with its stage left at 0, though its health is
// also 30, and group 2 comes back dormant.
TEST_F(BreakableTest, ARestoredObjectComesBackInItsSavedGroup) {
    KitBreakable k;
    k.stages = {{}, {}, {}, {}};
    kit.objects = {BreakableObject("crate", 1, k)};
    Open();
    const struct {
        int32_t group;
        float health;
        uint64_t dormant, broken;
        int32_t stage;
    } cases[] = {{0, 30, 0, 0, 2}, {1, 30, 0, 1, 0}, {2, 80, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // A new crate for each case keeps the group restored in one pass from carrying into the
        // next.
        Instance* crate = Born(Load(1));
        uint8_t saved[8];
        // The saved data is the group in the first four bytes and the health as a float in the
        // next four.
        memcpy(saved, &c.group, 4);
        memcpy(saved + 4, &c.health, 4);
        MSG_Post<kMsgRestoreState>(crate, Restore(8, saved));
        EXPECT_EQ(INSTANCE_Query(crate, 182), c.dormant);
        EXPECT_EQ(INSTANCE_Query(crate, 193), c.broken);
        EXPECT_EQ(static_cast<StagedBreakableRecord*>(crate->classData)->stage, c.stage);
        // The saved record gives the group back.
        const uint8_t* record = reinterpret_cast<const uint8_t*>(uintptr_t(INSTANCE_Query(crate, 23)));
        int32_t group;
        memcpy(&group, record + 16, 4);
        EXPECT_EQ(group, c.group);
    }
}

// The first hit takes exactly the 10 points there are, and at 0 the pot is still whole. Any
// further hit breaks it, even one of 0.25, unlike the staged crate above, which breaks as soon as
// its health is set to 0.
TEST_F(BreakableTest, AThrowableIsDamagedToNothingThenBrokenByTheNextHit) {
    KitBreakable k;
    k.family = kFamilyThrowable;
    k.maxHealth = 10;
    kit.objects = {BreakableObject("pot", 1, k), Object("hero", 2)};
    Open();
    Instance* pot = Born(Load(1));
    Instance* hero = Born(Load(2));
    g_gameTracker.playerInstance = hero;
    MSG_Post<kMsgHit>(pot, Hit(hero, 10, -1));
    EXPECT_EQ(Health(pot), 0);
    EXPECT_EQ(INSTANCE_Query(pot, 193), 0u);
    MSG_Post<kMsgHit>(pot, Hit(hero, 0.25f, -1));
    EXPECT_EQ(INSTANCE_Query(pot, 193), 1u);
    // Broken with no break animation: spent, then dead.
    for (int32_t f = 0; f < 3; ++f) Step(pot);
    EXPECT_NE(pot->flags & INSTANCE_FLAG_DEAD, 0u);
}

TEST_F(BreakableTest, ASelfImpactRecoilsOnceToWhatStruckIt) {
    KitBreakable k;
    k.family = kFamilyThrowable;
    k.hitFilter = kHitFilterCarriers;
    k.impactDamage = 1;
    k.recoil[0] = 7;
    k.recoil[1] = 8;
    k.recoil[2] = 9;
    kit.objects = {BreakableObject("pot", 1, k), Object("wall", 2)};
    Open();
    Instance* pot = Born(Load(1));
    Instance* wall = Listener(Load(2));
    // Both impacts carry id -1 and no step runs between them, so the second is not turned away as
    // a repeated id; the pot itself answers only once, losing 1 point of 100.
    for (int32_t n = 0; n < 2; ++n) MSG_Post<kMsgImpact>(pot, Hit(wall, 0, -1));
    EXPECT_EQ(Health(pot), 99);
    // One message in total: the second impact sends no recoil, and the wall hears nothing else.
    // The three recoil values arrive as amount, wordB and wordC.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, kMsgHit);
    EXPECT_EQ(messages[0].hit.amount, 7.0f);
    EXPECT_EQ(messages[0].hit.wordB, 8);
    EXPECT_EQ(messages[0].hit.wordC, 9);
    EXPECT_EQ(messages[0].hit.kind, 3);
    EXPECT_EQ(messages[0].hit.wordF, 0);  // hit id
}

// Lifted and thrown at 45 degrees with energy 0.5 and mass 1, the pot's speed
// is sqrt(0.5 x 1831.8176) and its range v^2 / g = 0.5 x 1831.8176 / 2.862215
// = 320 units along its heading (heading 0 faces -y).
TEST_F(BreakableTest, AThrownThrowableFollowsItsArcOntoTheLandingPoint) {
    KitBreakable k;
    k.family = kFamilyThrowable;
    k.mass = 1;
    kit.objects = {BreakableObject("pot", 1, k)};
    Open();
    Instance* pot = Born(Load(1), Vector(100, 200, 50));
    // The flight is timed from the clock at the throw, so this must be set before the push; the
    // later times are offsets from the same 1000.
    g_gameTracker.gameTimeMs = 1000;
    PHYSOB_SetThrowableState(pot, THROWABLE_RISING);
    const float pitch = kMathPi / 4;
    EXPECT_EQ(INSTANCE_Query(pot, 45), 1u) << "held";
    auto* push = static_cast<ReactionPayload*>(
        MSG_NewReaction(nullptr, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    push->strength = 0.5f;
    push->heading = 0.0f;
    push->pitch = pitch;
    MSG_Post<kMsgKnockBack>(pot, push);
    ASSERT_EQ(INSTANCE_Query(pot, 43), 1u);
    const auto* record = static_cast<const ThrowableRecord*>(pot->classData);
    const float speed = std::sqrt(0.5f * 1831.8176f);
    // About 30.26 units a frame, 21.4 of them horizontal, so the 320 units take about 14.95
    // frames.
    const float frames = 320.0f / (speed * std::cos(pitch));
    EXPECT_NEAR(record->flightTime, frames, 1e-2f);
    // Half way it is at the top; at the end on the ground where it started.
    g_gameTracker.gameTimeMs = 1000 + int32_t(std::lround(frames * 0.5f / kThrowFramesPerMs));
    MSG_Post<kMsgAdvanceMotion>(pot);
    EXPECT_NEAR(pot->position.y, 200.0f - 160.0f, 0.5f);
    // The flight's own fall: a = (4 x -2.862215 - 2 T mass) / (T^2 + 4) on
    // level ground, which tops out at -a T^2 / 8 half way.
    const float a = (4.0f * -2.862215f - 2.0f * frames) / (frames * frames + 4.0f);
    EXPECT_NEAR(pot->position.z, 50.0f - a * frames * frames / 8.0f, 0.05f);
    g_gameTracker.gameTimeMs = 1000 + int32_t(std::lround(frames / kThrowFramesPerMs));
    MSG_Post<kMsgAdvanceMotion>(pot);
    ExpectNear(pot->position, Vector(100, 200 - 320, 50), 1.0f);
}

// Stands in for the rat's own query handler, so that its kind makes it a candidate target.
uint64_t Throwable(Instance*, uint32_t code) {
    return code == kQueryKind ? 0x1 : 0;
}

// A throw that names a target takes the one ahead within a quarter turn and
// 640 units; with none there it lands where the angle puts it (320 ahead, as
// above).
TEST_F(BreakableTest, AThrowAtATargetTakesTheOneAheadElseItsAngle) {
    // Each refused case fails for its own reason. The last is only about 412 units away, well
    // within reach, but lies 400 across and 100 ahead, some 76 degrees off the heading.
    const struct {
        const char* where;
        Vector target;
        bool taken;
    } cases[] = {
        {"ahead", Vector(130, -200, 50), true},          // 400 along -y, about 4 degrees off
        {"behind", Vector(100, 500, 50), false},         // heading 0 faces -y
        {"beyond reach", Vector(100, -500, 50), false},  // 700 away
        {"off to the side", Vector(500, 100, 50), false},
    };
    KitBreakable k;
    k.family = kFamilyThrowable;
    k.mass = 1;
    kit.objects = {BreakableObject("pot", 1, k), Object("rat", 2)};
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Instance* pot = Born(Load(1), Vector(100, 200, 50));
        Instance* rat = Born(Load(2), c.target);
        rat->queryHandler = Throwable;
        PHYSOB_SetThrowableState(pot, THROWABLE_HOVERING);
        auto* push = static_cast<ReactionPayload*>(
            MSG_NewReaction(nullptr, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        push->strength = 0.5f;
        push->heading = 0.0f;
        push->pitch = kMathPi / 4;
        // This is what makes the throw look for a target; the push is otherwise the same as in the
        // arc test above.
        push->limits[0] = 1;
        MSG_Post<kMsgKnockBack>(pot, push);
        const auto* record = static_cast<const ThrowableRecord*>(pot->classData);
        EXPECT_EQ(record->targetKind, c.taken ? 4 : 0);
        // The recorded target is the rat's position when it was taken, otherwise the landing point
        // 320 units ahead at the starting height.
        ExpectNear(record->target, c.taken ? c.target : Vector(100, 200 - 320, 50), 0.5f);
        // Both go before the next case, so a rat left from an earlier pass cannot be picked as the
        // target of a later pot.
        INSTANCE_Remove(pot, 0, 1);
        INSTANCE_Remove(rat, 0, 1);
    }
}

TEST_F(BreakableTest, AThrowWithoutSpeedTakesTheLongestFlight) {
    KitBreakable k;
    k.family = kFamilyThrowable;
    // A mass of 0 gives a speed of 0 however strong the push, and the flight then takes the upper
    // limit of 450 frames, as in the solver's test.
    k.mass = 0;  // no throw can move it
    kit.objects = {BreakableObject("anvil", 1, k)};
    Open();
    Instance* anvil = Born(Load(1));
    PHYSOB_SetThrowableState(anvil, THROWABLE_HOVERING);
    auto* push = static_cast<ReactionPayload*>(
        MSG_NewReaction(nullptr, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    push->strength = 3.0f;
    MSG_Post<kMsgKnockBack>(anvil, push);
    EXPECT_EQ(static_cast<const ThrowableRecord*>(anvil->classData)->flightTime, 450.0f);
}

TEST_F(BreakableTest, ABreakablesDataBlockIsCheckedWhereItLoads) {
    const struct {
        const char* what;
        int32_t stageCount;
        uint8_t openModel;
        float wobble;
        const char* message;
    } cases[] = {
        {"a whole block", -1, 0, 0.0f, nullptr},
        {"more stages than the file holds", 200, 0, 0.0f, "object crate: breakable stages"},
        {"a model the object lacks", -1, 3, 0.0f, "object crate: breakable data names a model"},
        {"an endless wobble", -1, 0, 1.0f / 0.0f, "object crate: breakable data holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KitBreakable k;
        k.stages = {{}, {}};
        // -1 keeps the count that matches the two stages above; 200 claims far more than the block
        // holds.
        k.stageCount = c.stageCount;
        k.openModel = c.openModel;
        k.wobbleAmplitude = c.wobble;
        // The body runs in a child process, so a fatal load ends only that child and its kit
        // changes never reach the next case. A whole block must exit with 0 and a damaged one with
        // 3; a load that quietly returns null exits with 1 and fails either way. The empty pattern
        // matches whatever the good case prints.
        EXPECT_EXIT(
            {
                kit.objects = {BreakableObject("crate", 1, k)};
                Open();
                exit(Load(1) ? 0 : 1);
            },
            testing::ExitedWithCode(c.message ? 3 : 0), c.message ? c.message : "");
    }
}

}  // namespace

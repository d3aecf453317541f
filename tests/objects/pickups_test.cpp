// One-shot pickups and two-way objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "objects/anim_sets.h"
#include "objects/families/pickups.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// Packs the family bytes by hand, low byte first: two animation bytes of 255 for none, the 16-bit
// amount, then the 32-bit kind. Amount 25 and kind 7 give 255, 255, 25, 0, 7, 0, 0, 0.
std::vector<uint8_t> PickupBlock(uint16_t amount, int32_t kind) {
    KitPhysObData d = Block(kFamilyOneShotPickup);
    d.familyBytes = {255, 255, uint8_t(amount), uint8_t(amount >> 8)};
    for (int i = 0; i < 4; ++i) d.familyBytes.push_back(uint8_t(uint32_t(kind) >> (8 * i)));
    return PHYSOBKIT_DataBlock(d);
}

// A two-way object with its flags; its animations all 255.
std::vector<uint8_t> TwoWayBlock(uint16_t flags) {
    KitPhysObData d = Block(kFamilyTwoWay);
    // The family bytes leave out the block's first 8, so the indices below count from there. The
    // zero fill also covers index 12, which the 255 loop skips.
    d.familyBytes.assign(sizeof(TwoWayData) - 8, 0);
    d.familyBytes[8] = uint8_t(flags);
    d.familyBytes[9] = uint8_t(flags >> 8);
    for (int at : {10, 11, 13, 14, 15}) d.familyBytes[size_t(at)] = 255;
    return PHYSOBKIT_DataBlock(d);
}

// Names the picker in the fourth argument and leaves the rest null or zero.
InstancePairPayload* PickUp(Instance* picker) {
    return MSG_PushInstancePair(nullptr, 0, 0, picker, 0);
}

// The second attach must leave the first picker as parent. With no animation in the block, the
// test posts the animation's end itself.
TEST_F(PhysObTest, APickupIsTakenOnceAndGoesWhenItsAnimationEnds) {
    kit.objects = {Physical("gem", 1, PickupBlock(25, 7)), Object("hand", 2)};
    Open();
    Instance* gem = Born(Load(1));
    Instance* first = Born(Load(2));
    Instance* second = Born(Load(2));
    EXPECT_EQ(MSG_Query<kQueryCollectable>(gem), 1u);
    EXPECT_EQ(MSG_Query<kQueryAmount>(gem), 25u);
    EXPECT_EQ(MSG_Query<kQueryOneShotTime>(gem), 7u);
    // The capture spans both attaches, so a second state change would show in the same text.
    testing::internal::CaptureStderr();
    MSG_Post<kMsgAttach>(gem, PickUp(first));
    MSG_Post<kMsgAttach>(gem, PickUp(second));  // taken already: nothing
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(MSG_Query<kQueryCollectable>(gem), 0u);
    EXPECT_EQ(MSG_Query<kQueryUntargetable>(gem), 1u);
    EXPECT_EQ(gem->parent, first);
    EXPECT_NE(lines.find("Object state: gem#"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" taken 0 -> 1"), std::string::npos) << lines;
    // Searches on from one character past the first match: finding nothing means the state changed
    // once.
    EXPECT_EQ(lines.find("taken", lines.find("taken") + 1), std::string::npos) << lines;
    EXPECT_EQ(gem->flags & INSTANCE_FLAG_DEAD, 0u);
    MSG_Post<kMsgAnimEnd>(gem, 0);
    EXPECT_NE(gem->flags & INSTANCE_FLAG_DEAD, 0u);

    // A picker that is no instance is refused.
    Instance* other = Born(Load(1));
    // This text is thrown away; the refusal is judged by the query still answering 1.
    testing::internal::CaptureStderr();
    MSG_Post<kMsgAttach>(other, MSG_PushInstancePair(nullptr, 0, 0, nullptr, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(MSG_Query<kQueryCollectable>(other), 1u);
}

TEST_F(PhysObTest, ATwoWayObjectRestsOpenOrReturnsAsItsFlagsSay) {
    struct Case {
        uint16_t flags;
        int32_t after;  // query 43 while activating, then the state after the end
        uint64_t open;  // query 25 then
    };
    const Case cases[] = {{0, TWOWAY_OPEN_1, 1}, {kTwoWayWay1Returns, TWOWAY_IDLE, 0}};
    int32_t id = 0;
    for (const Case& c : cases) {
        ++id;
        kit.objects.push_back(Physical("door" + std::to_string(id), id, TwoWayBlock(c.flags)));
    }
    Open();
    // Counting from 1 again in case order pairs the first case with door1 and the second with
    // door2.
    id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Instance* door = Born(Load(++id));
        EXPECT_EQ(MSG_Query<kQueryEnabled>(door), 1u);
        MSG_Post<kMsgActivate>(door, 0);
        EXPECT_EQ(MSG_Query<kQueryKeepsAwake>(door), 1u);
        EXPECT_EQ(MSG_Query<kQueryFrameFlagA>(door), 1u);
        // Value 0 plays no animation: it stays activating until one ends.
        door->processHandler(door, &g_gameTracker);
        EXPECT_EQ(MSG_Query<kQueryKeepsAwake>(door), 1u);
        MSG_Post<kMsgAnimEnd>(door, 0);
        EXPECT_EQ(MSG_Query<kQueryKeepsAwake>(door), 0u);
        EXPECT_EQ(MSG_Query<kQueryDisabled>(door), c.open);
        EXPECT_EQ(MSG_Query<kQueryFrameFlagB>(door), 2u);
        // The query answers an address as a number. The state is the 4 bytes at offset 16, copied
        // out because a byte pointer promises no alignment.
        const uint8_t* record = reinterpret_cast<const uint8_t*>(uintptr_t(MSG_Query<kQuerySavedData>(door)));
        int32_t state;
        memcpy(&state, record + 16, 4);
        EXPECT_EQ(state, c.after);
    }
    // The open state comes back from a save; other values change nothing.
    Instance* fresh = Born(Load(2));
    // The order matters, as both values go to the same instance: the ignored one must come first,
    // while the door still answers 0. After TWOWAY_OPEN_2 it would answer 1 either way.
    for (int32_t saved : {TWOWAY_ACTIVATING_1, TWOWAY_OPEN_2}) {
        MSG_Post<kMsgRestoreState>(fresh, MSG_PushSavedData(4, &saved));
        EXPECT_EQ(MSG_Query<kQueryDisabled>(fresh), saved == TWOWAY_OPEN_2 ? 1u : 0u) << saved;
    }
}

// Picked up, a gem spins once (its pickup animation of 4 frames, played
// looping) and goes when the spin comes round.
TEST_F(PhysObTest, APickedUpGemGoesWhenItsSpinComesRound) {
    KitPhysObData d = Block(kFamilyOneShotPickup);
    // Row 0 is the resting animation and row 1 the pickup one, matching the lengths 1 and 4 added
    // below; then amount 1 and kind 0.
    d.familyBytes = {0, 1, 1, 0, 0, 0, 0, 0};
    ObjectDesc gem = Physical("gem", 1, PHYSOBKIT_DataBlock(d));
    AddAnimations(&gem, {1, 4});
    kit.objects = {gem, Object("hand", 2)};
    Open();
    Instance* g = Born(Load(1));
    Instance* hand = Born(Load(2));
    // FramesUntil answers limit + 1, here 11, when the test never holds.
    EXPECT_GT(FramesUntil(g, [&] { return (g->flags & INSTANCE_FLAG_DEAD) != 0; }, 10), 10) << "resting, it stays";
    MSG_Post<kMsgAttach>(g, PickUp(hand));
    const int32_t frames = FramesUntil(g, [&] { return (g->flags & INSTANCE_FLAG_DEAD) != 0; });
    // Going at once would give 0 and fail here; never going would give 101 and fail the upper
    // bound.
    EXPECT_GE(frames, 4);
    EXPECT_LE(frames, 6);
}

}  // namespace

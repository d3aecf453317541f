// The heroine's animation helpers: animations by costume, the upper layer's
// fades, frame windows, idle variations, object events fired from frames,
// the nearest segment and the controllers she is given and loses.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "anim/anim_controller.h"
#include "camera/camera.h"
#include "core/util/random.h"
#include "player/look/look_at.h"
#include "player/player_alignment.h"
#include "tests/player/blend/blend_test_kit.h"
#include "world/instance/instance_anim.h"

namespace {

using namespace blendtest;

// Tuning index 5 plays row 3 (a loop blended in over 4 frames) in costume 0,
// index 2 row 0.
constexpr int32_t kBlendedIndex = 5;

class PlayerAnimTest : public BlendTest {
public:
    // Builds her with three costumes. Costume 0 fills slots 0, 1, 2 and 5, and its slots 3 and 4
    // stay -1. Costume 1 has only slot 1 (21), and costume 2 has no entries at all, so each kind
    // of fallback to costume 0 can be reached.
    void MakeWithCostumes() {
        Make({}, [](SectionBuilder& b, uint32_t block) {
            std::vector<int16_t> first(6, -1);
            first[0] = 10;
            first[1] = 11;
            first[2] = kRowIdle;
            first[kBlendedIndex] = kRowBlended;
            PLAYERKIT_PutCostumeTable(b, block, {first, {-1, 21}, {}});
        });
    }
    // Overwrites the two costume bytes in the tuning block already built, so a test can change
    // costume between calls without making her again. The cast is needed because the block is held
    // as const.
    void SetCostume(int16_t costume) { memcpy(const_cast<uint8_t*>(block) + kTuningCostume.offset, &costume, 2); }
};

TEST_F(PlayerAnimTest, ACostumeWithoutItsOwnAnimationPlaysCostumeZeros) {
    MakeWithCostumes();
    struct Case {
        int16_t costume;
        int32_t index;
        int32_t number;
    };
    // Costume 1 holds -1 at index 0, so the answer is costume 0's 10, while its own 21 wins at
    // index 1. An index of -1, or one at or past the count, gives -1 instead of reading outside
    // the array.
    const Case cases[] = {
        {0, 0, 10}, {1, 0, 10}, {1, 1, 21}, {2, 1, 11},  // costume 2 has no array
        {12, 1, 11}, {-3, 1, 11},                         // outside 0 to 9: costume 0
        {0, 200, -1}, {0, kPlayerTuningAnimCount, -1}, {0, -1, -1},
    };
    for (const Case& c : cases) {
        SetCostume(c.costume);
        EXPECT_EQ(PLAYER_GetAnimNumber(instance, c.index), c.number) << c.costume << " " << c.index;
    }
}

TEST_F(PlayerAnimTest, AnUpperAnimationStartedAtWeightZeroDoesNotBlendIn) {
    MakeWithCostumes();
    // The upper layer is section 1, so the count has to be raised to two before the reference
    // below is taken.
    INSTANCE_SetAnimSectionCount(instance, 2);
    AnimSection& upper = instance->anim->sections[1];
    for (const float weight : {1.0f, 0.0f}) {
        SCOPED_TRACE(weight);
        PLAYER_PlayAnim(instance, 2, -1, 0, -1, 1, 0);  // something to blend from
        instance->anim->AdvanceAll();
        // The weight is set after the first animation has been played and advanced, so the second
        // play sees exactly the weight of this case.
        upper.weight = weight;
        PLAYER_PlayAnim(instance, kBlendedIndex, -1, -1, -1, 1, 0);
        // At weight 0 the four-frame blend of row 3 is skipped, yet the index is recorded just the
        // same as at weight 1.
        EXPECT_EQ(upper.layers[0].IsBlending(), weight > 0.0f);
        EXPECT_EQ(PLAYER_GetLayerAnimIndex(1), kBlendedIndex);
    }
}

TEST_F(PlayerAnimTest, StoppingTheUpperLayerFadesItFromItsWeight) {
    MakeWithCostumes();
    INSTANCE_SetAnimSectionCount(instance, 2);
    struct Case {
        float weight, left;
    };
    // The time left is the weight times the four-frame fade: 0.25 leaves 1 frame, 1.0 leaves all
    // 4, and 0 leaves none.
    const Case cases[] = {{0.25f, 1.0f}, {1.0f, 4.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        // A leftover value that matches no case: a stop that failed to write the field would show
        // up as 9, even where 0 is expected.
        gPlayer->animLayers.upperBlendLeft = 9.0f;
        instance->anim->sections[1].weight = c.weight;
        PLAYER_PlayAnim(instance, -1, -1, -1, -1, 1, 0);
        EXPECT_EQ(gPlayer->animLayers.upperBlendLeft, c.left) << c.weight;
        EXPECT_EQ(gPlayer->animLayers.upperIndex, -1);
    }
    // The last case stopped at weight 0 and the length still reads 4, so the weight shortens the
    // time left and not the length of the fade.
    EXPECT_EQ(gPlayer->animLayers.upperBlendLength, 4.0f);
}

TEST(FrameWindowTest, AWindowWhoseLastFrameComesFirstWrapsAround) {
    // The fields are animation, first frame, last frame. With 50 before 10 the window holds frames
    // from 50 up and frames down to 10, so 55 and 5 are inside and 30 is outside. Both ends count
    // as inside.
    FrameWindow wrapping{7, 50, 10}, plain{8, 10, 50};
    // The null entry ends the table, since the lookups are given no count; animation 9 matches
    // nothing and has to stop there.
    Ptr32<FrameWindow> table[] = {&wrapping, &plain, nullptr};
    struct Case {
        int32_t animation, frame;
        const FrameWindow* found;
    };
    const Case cases[] = {
        {7, 55, &wrapping}, {7, 5, &wrapping}, {7, 50, &wrapping}, {7, 10, &wrapping}, {7, 30, nullptr},
        {8, 30, &plain},    {8, 55, nullptr},  {9, 30, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PLAYER_FindFrameWindow(table, c.animation, c.frame), c.found) << c.animation << " " << c.frame;
        EXPECT_EQ(PLAYER_FindRangeEntry(table, c.animation, c.frame), c.found != nullptr);
    }
    EXPECT_EQ(PLAYER_FindFrameWindow(nullptr, 7, 55), nullptr);
    EXPECT_TRUE(PLAYER_InHalfOpenRange(1.0f, 1.0f, 2.0f));
    EXPECT_FALSE(PLAYER_InHalfOpenRange(2.0f, 1.0f, 2.0f));
}

TEST_F(PlayerAnimTest, AnIdleVariationOfChanceZeroStartsOnlyWhenTheDrawIsZero) {
    Make({}, [](SectionBuilder& b, uint32_t block) {
        KitIdleVariation idle;
        idle.chance = 0;
        PLAYERKIT_PutIdleVariations(b, block, 0, {idle}, -1);
    });
    // The tuning stores the table's address in four bytes. Starting from null keeps the remaining
    // bytes zero where a pointer is wider than that.
    IdleVariation* table = nullptr;
    memcpy(&table, block + kTuningIdleTable.offset, 4);
    ASSERT_NE(table, nullptr);
    // A record without an entry is never chosen: give it one of hers.
    table->entry = const_cast<AnimEntry*>(ANIM_GetAnimEntry(instance, kRowIdle));
    // A copy of the generator, taken before the first call, predicts each draw. The two stay in
    // step only while every call draws exactly once, which is why the first mismatch ends the
    // test.
    RandomGenerator model = g_randomGenerator;
    int starts = 0;
    for (int i = 0; i < 2000; ++i) {
        // The remainder runs from 0 to 100, so chance 0 still starts about one time in 101, or
        // roughly 20 times in 2000 calls. The count of starts makes sure that the winning draw
        // really came up.
        const bool expected = model.Next() % 101 == 0;
        ASSERT_EQ(PLAYER_CanStartIdleVariation(table), expected) << i;
        starts += expected;
    }
    EXPECT_GT(starts, 0);
}

TEST_F(PlayerAnimTest, AnEmptyIdleTableNeverStartsAVariationNorDraws) {
    Make({}, [](SectionBuilder& b, uint32_t block) { PLAYERKIT_PutIdleVariations(b, block, 0, {}, -1); });
    g_camera.position = Vector(1e6f, 0.0f, 0.0f);
    // The generator is shared, so a needless draw would shift the random numbers of everything
    // after it. Comparing its bytes before and after the updates shows that none was made.
    const RandomGenerator before = g_randomGenerator;
    for (int i = 0; i < 5; ++i) PLAYER_UpdateIdleVariation(instance);
    EXPECT_EQ(gPlayer->animLayers.idleCurrent, nullptr);
    EXPECT_EQ(memcmp(&before, &g_randomGenerator, sizeof before), 0);
}

// An object-event entry of three words: header, id, one payload word.
std::vector<uint8_t> EventEntry(uint16_t header, uint8_t id, uint8_t payload) {
    // The top four bits of the header hold the entry's length in words, here 3, and the mask keeps
    // the kind and flag bits below them. For example 0x0802 becomes 0x3802, stored low byte first
    // as 02 38.
    header = uint16_t((header & 0x0FFF) | (3 << 12));
    return {uint8_t(header), uint8_t(header >> 8), 0, 0, id, 0, 0, 0, payload, 0, 0, 0};
}

struct Fired {
    int32_t side, kind;
    uint8_t payload;
};
// The event callback is a lambda without captures, so it reaches the running test's list through
// this pointer. It is valid only while that list lives.
std::vector<Fired>* g_fired;

TEST_F(PlayerAnimTest, ObjectEventsFireTheEntriesOfTheIdSideAndVariantThatAreNotDisabledOrMuted) {
    constexpr uint16_t kKind2 = 2, kDisabled = 0x4, kVariant = 0x200, kSide = 0x800;
    // Id 5 has four entries that differ only in one flag and the payload, so the payload byte
    // tells which of them fired. The entry of id 7 has kind 0, the one used for muting.
    MakeWithRecords({EventEntry(kKind2, 5, 0xA1), EventEntry(kKind2 | kDisabled, 5, 0xA2), EventEntry(kKind2 | kSide, 5, 0xA3),
                     EventEntry(kKind2 | kVariant, 5, 0xA4), EventEntry(kKind2, 6, 0xA5), EventEntry(0, 7, 0xA6)});
    std::vector<Fired> fired;
    g_fired = &fired;
    AnimSection& base = instance->anim->sections[0];
    base.PlayAnimEntry(ANIM_GetAnimEntry(instance, kRowIdle), kPlayStopsQueue);
    // Her section's event callback receives them.
    base.SetEventTarget(
        [](AnimSection*, int32_t side, int32_t kind, intptr_t, intptr_t payload, void*) {
            // The payload argument is the address of the entry's third word, so its first byte is
            // the mark given to EventEntry.
            g_fired->push_back({side, kind, reinterpret_cast<const uint8_t*>(payload)[0]});
        },
        nullptr);
    struct Case {
        int32_t id, flags;
        bool muted;
        std::vector<uint8_t> payloads;
    };
    // For id 5 with no flags only 0xA1 fires: 0xA2 is disabled, 0xA3 is for the other side and
    // 0xA4 needs the variant bit. Passing 0x200 picks 0xA4 and leaves 0xA1 out.
    const Case cases[] = {
        {5, 0, false, {0xA1}}, {5, 0x200, false, {0xA4}}, {6, 0, false, {0xA5}},
        {7, 0, false, {0xA6}}, {7, 0, true, {}},          {255, 0, false, {}},
    };
    for (const Case& c : cases) {
        fired.clear();
        AnimLayer& lead = instance->anim->sections[0].layers[0];
        // Only the mute bit changes from case to case; the layer's other event flags are kept.
        lead.eventFlags = c.muted ? lead.eventFlags | kLayerEventMuteKind03 : lead.eventFlags & ~kLayerEventMuteKind03;
        PLAYER_FireObjectEvent(instance, c.id, 9, c.flags);
        std::vector<uint8_t> payloads;
        for (const Fired& f : fired) {
            payloads.push_back(f.payload);
            // The callback is told kind 7 for every entry, whatever kind its header holds.
            EXPECT_EQ(f.kind, 7);
            EXPECT_EQ(f.side, 0);
        }
        EXPECT_EQ(payloads, c.payloads) << c.id << " " << c.flags;
    }
    g_fired = nullptr;
}

TEST_F(PlayerAnimTest, AnEventTableThatBeginsWithItsEndFiresNothing) {
    MakeWithRecords({{0xFF, 0xFF, 0, 0}});
    int calls = 0;
    // A static local can be used inside a lambda without capturing it, which lets the callback
    // count into this test's variable.
    static int* s_calls;
    s_calls = &calls;
    AnimSection& base = instance->anim->sections[0];
    base.PlayAnimEntry(ANIM_GetAnimEntry(instance, kRowIdle), kPlayStopsQueue);
    base.SetEventTarget([](AnimSection*, int32_t, int32_t, intptr_t, intptr_t, void*) { ++*s_calls; }, nullptr);
    for (int id = 0; id < 255; ++id) PLAYER_FireObjectEvent(instance, id, 0, 0);
    EXPECT_EQ(calls, 0);
}

TEST_F(PlayerAnimTest, TheNearestSegmentSkipsTheExcludedOnes) {
    Make({}, [](SectionBuilder& b, uint32_t block) {
        // Room for three excluded segments of four bytes each, with the list's address at 136 and
        // the number in use in the byte at 140.
        b.Point(block + 136, b.Reserve(12, 4));
    });
    uint8_t* list = nullptr;
    memcpy(&list, block + 136, 4);
    ASSERT_NE(list, nullptr);
    uint8_t* count = const_cast<uint8_t*>(block) + 140;
    const float x[3] = {10.0f, 1.0f, 1.0f};  // segments 1 and 2 tie: the first stays
    for (int s = 0; s < 3; ++s) instance->matrices[s].SetTranslation(Vector(x[s], 0.0f, 0.0f));
    struct Case {
        std::vector<uint8_t> excluded;
        int32_t nearest;
    };
    // The distances are 10, 1 and 1. Excluding 1 leaves 2 as the nearest, excluding both leaves
    // the far segment 0, and excluding all three gives -1. The order of the list does not matter.
    const Case cases[] = {{{}, 1}, {{1}, 2}, {{1, 2}, 0}, {{2, 0, 1}, -1}};
    const Vector point(0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.excluded.size(); ++i) list[4 * i] = c.excluded[i];
        *count = uint8_t(c.excluded.size());
        EXPECT_EQ(PLAYER_FindNearestSegment(instance, &point), c.nearest) << c.excluded.size();
    }
    // The last case still excludes all three segments, yet a null point is answered with 1: the
    // exclusions have no say here.
    EXPECT_EQ(PLAYER_FindNearestSegment(instance, nullptr), 1) << "more than one segment";
}

TEST_F(PlayerAnimTest, ControllersCreatedTwiceAreThereOnceAndAllGoWithTheirDestruction) {
    Make({Rec(1, kRowIdle, kBlendPreferred)}, [](SectionBuilder& b, uint32_t block) {
        // Fills the 27 segment words from 456 to 560 with segment 2, then sets the first two to 0
        // and 1, so every controller lands on one of the three segments checked below.
        for (uint32_t offset = 456; offset <= 560; offset += 4) b.PutWord(block + offset, 2);
        b.PutWord(block + 456, 0);
        b.PutWord(block + 460, 1);
    });
    // The blend already there is deleted and both pointers to it are cleared, so that
    // PLAYER_CreateControllers has to make its own and nothing keeps the freed one.
    delete blend;
    blend = nullptr;
    gPlayer->blend = nullptr;
    AnimSection& section = instance->anim->sections[0];
    const uint8_t types[] = {8, 10, 14, 32, 34, 38, 76, 100, 128};
    // Asks for all 27 pairs of segment and type. Comparing with the 15 expected ones therefore
    // also proves that the other 12 are absent.
    auto present = [&] {
        std::set<std::pair<int, int>> out;
        for (int s = 0; s < 3; ++s)
            for (uint8_t t : types)
                if (section.HasController(s, t)) out.insert({s, t});
        return out;
    };
    const std::set<std::pair<int, int>> expected = {
        {0, 38}, {0, 100}, {0, 32}, {0, 34}, {0, 8}, {0, 14}, {1, 38}, {1, 14},
        {1, 10}, {1, 128}, {2, 14}, {2, 8}, {2, 76}, {2, 10}, {2, 128},
    };
    PLAYER_CreateControllers(instance);
    InterpoBlend* made = gPlayer->blend;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(present(), expected);
    for (const auto& [s, t] : expected) EXPECT_FALSE(section.IsControllerActive(s, t)) << s << " " << t;
    // The two reach and two limb-target controllers and the lean controller
    // are made with it, all off; the lean bends the segment at 460 (1)
    // against the one at 456 (0).
    const void* looks[5] = {gPlayer->reachControllers[0], gPlayer->reachControllers[1],
                            gPlayer->limbTargetControllers[0], gPlayer->limbTargetControllers[1],
                            gPlayer->leanController};
    for (const void* look : looks) EXPECT_NE(look, nullptr);
    for (ReachController* reach : gPlayer->reachControllers)
        if (reach) EXPECT_FALSE(reach->IsActive());
    for (LimbTargetController* limb : gPlayer->limbTargetControllers)
        if (limb) EXPECT_FALSE(limb->IsActive());
    ASSERT_NE(gPlayer->leanController, nullptr);
    EXPECT_FALSE(gPlayer->leanController->active);
    EXPECT_EQ(gPlayer->leanController->controlled, 1);
    EXPECT_EQ(gPlayer->leanController->reference, 0);
    PLAYER_CreateControllers(instance);
    EXPECT_EQ(present(), expected);
    EXPECT_EQ(gPlayer->blend, made) << "the controller is kept";
    const void* again[5] = {gPlayer->reachControllers[0], gPlayer->reachControllers[1],
                            gPlayer->limbTargetControllers[0], gPlayer->limbTargetControllers[1],
                            gPlayer->leanController};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(again[i], looks[i]) << "look-at controller " << i << " is kept";
    // Destruction must also null her pointers, because creation keeps whatever it finds there and
    // would otherwise hold on to freed controllers.
    PLAYER_DestroyControllers(instance);
    EXPECT_TRUE(present().empty());
    EXPECT_EQ(gPlayer->blend, nullptr);
    for (ReachController* reach : gPlayer->reachControllers) EXPECT_EQ(reach, nullptr);
    for (LimbTargetController* limb : gPlayer->limbTargetControllers) EXPECT_EQ(limb, nullptr);
    EXPECT_EQ(gPlayer->leanController, nullptr);
}

}  // namespace

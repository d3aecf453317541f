#pragma once
// The heroine's blend controller on a small kit object: an animated chain
// whose data block carries a blend graph and the tuning values the
// controller reads, loaded and born like any object; her posts and state
// entries are recorded.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/resources/section_bounds.h"
#include "player/blend/blend_shell.h"
#include "player/blend/blend_tuning.h"
#include "player/blend/interpo_blend.h"
#include "player/blend/state_pair_table.h"
#include "player/player_anim.h"
#include "tests/anim/anim_test_kit.h"
#include "tools/player/blend_kit.h"
#include "tools/units/section_builder.h"
#include "world/units/object_tracker.h"

namespace blendtest {

constexpr int32_t kHeroId = 7;
constexpr uint32_t kBlockSize = 4096;

// Animation numbers and rows of the test object: 0 a loop of 10 frames, 1
// a loop of 20 frames, 2 a clip of 5 frames played once; row 3 plays the
// loop with a blend of 4 frames.
enum Row : int16_t { kRowIdle = 0, kRowWalk = 1, kRowOnce = 2, kRowBlended = 3 };

struct Post {
    uint32_t code;
    uintptr_t data;
};

class BlendTest : public animtest::AnimWorldTest {
public:
    BlendTest() {
        PLAYER_InitStatePairTable();
        BLEND_ForgetStateCache();
        g_blendShell = BlendShellFields{};
        g_playerAnimLayers = PlayerAnimLayers{};
        s_current = this;
        g_blendShell.post = [](uint32_t code, uintptr_t data) { s_current->posts.push_back({code, data}); };
        g_blendShell.enterState = [](int32_t local, uintptr_t argument) {
            s_current->entered.push_back({uint32_t(local), argument});
        };
        g_blendShell.actionsDown = [](int32_t action) {
            for (int32_t a : s_current->down)
                if (a == action) return true;
            return false;
        };
    }
    ~BlendTest() override {
        delete blend;
        g_blendShell = BlendShellFields{};
        g_playerAnimLayers = PlayerAnimLayers{};
        s_current = nullptr;
    }

    // Tuning values the controller reads, written into the block.
    struct Tuning {
        int16_t defaultTurnRate = 100;
        float sectorWidening = 0.0f;
        float leanRate = 0.25f;
        float slopeRate = 0.5f;
        float facingRate = 0.5f;
        int16_t costume = 0;
    };

    // Loads the object with the graph (and whatever `more` adds to the
    // block), births her, and builds her controller.
    void Make(const KitBlendGraph& graph, const std::function<void(SectionBuilder&, uint32_t)>& more = nullptr,
              const std::vector<std::vector<uint8_t>>& records = {}, bool withController = true) {
        ObjectDesc o = Animated("hero", kHeroId, 3,
                                {animtest::Still(3, 10, 100), animtest::Still(3, 20, 100), animtest::Still(3, 5, 100)},
                                {Entry(0, ANIM_PLAY_LOOP, 0), Entry(1, ANIM_PLAY_LOOP, 0), Entry(2, ANIM_PLAY_ONCE, 0),
                                 Entry(0, ANIM_PLAY_LOOP, 4)});
        const Tuning t = tuning;
        o.dataBlock = [graph, more, t](SectionBuilder& b) {
            const uint32_t block = b.Reserve(kBlockSize, 16);
            b.PutHalf(block + kTuningDefaultTurnRate, uint16_t(t.defaultTurnRate));
            b.PutFloat(block + kTuningSectorWidening, t.sectorWidening);
            b.PutFloat(block + kTuningLeanRate, t.leanRate);
            b.PutFloat(block + kTuningSlopeRate, t.slopeRate);
            b.PutFloat(block + kTuningFacingRate, t.facingRate);
            b.PutHalf(block + kTuningCostume, uint16_t(t.costume));
            PLAYERKIT_PutBlendGraph(b, block, graph);
            if (more) more(b, block);
            return block;
        };
        o.filledRecords = records;
        kit.objects = {o};
        // As the player's object she gets her three sections.
        savedPlayerObject = g_gameTracker.playerObjectId;
        g_gameTracker.playerObjectId = kHeroId;
        Start();
        g_gameTracker.playerObjectId = savedPlayerObject;
        ASSERT_NE(instance->anim, nullptr);
        block = object->dataBlock.Get();
        g_blendShell.tuning = block;
        if (!withController) return;
        const BlendGraph g = PLAYER_GetBlendGraph(block);
        blend = new InterpoBlend(instance, g.records, g.count);
        g_blendShell.interpoBlend = blend;
    }

    // Her object with the given records as its object-event table.
    void MakeWithRecords(const std::vector<std::vector<uint8_t>>& records) { Make({}, nullptr, records); }

    static AnimEntryDesc Entry(int16_t anim, uint8_t mode, uint8_t blendFrames) {
        AnimEntryDesc e;
        e.anims = {anim};
        e.playMode = mode;
        e.blendFrames = blendFrames;
        return e;
    }

    // A fresh controller over the same graph, as a new player would get.
    void Renew() {
        delete blend;
        const BlendGraph g = PLAYER_GetBlendGraph(block);
        blend = new InterpoBlend(instance, g.records, g.count);
        g_blendShell.interpoBlend = blend;
        g_blendShell.heldItemHand = 0;
        posts.clear();
        down.clear();
    }

    const BlendRecord* Record(int32_t index) const { return blend->RecordAt(index); }
    // One frame of the controller with the animation advanced first, as the
    // frame runs them.
    bool Frame() {
        instance->anim->AdvanceAll();
        return blend->Step(nullptr);
    }

    // A kit record of a set playing a row.
    static KitBlendRecord Rec(int32_t set, int16_t row, uint32_t flags = 0) {
        KitBlendRecord r;
        r.set = set;
        r.animation = row;
        r.flags = flags;
        return r;
    }
    static KitBlendTransition To(int16_t index, uint32_t conditions = 0, uint32_t direction = 0) {
        KitBlendTransition t;
        t.index = index;
        t.conditions = conditions;
        t.directionMask = direction;
        return t;
    }

    Tuning tuning;
    int32_t savedPlayerObject = 0;
    const uint8_t* block = nullptr;
    InterpoBlend* blend = nullptr;
    std::vector<Post> posts;
    std::vector<Post> entered;
    std::vector<int32_t> down;  // input actions held
    static inline BlendTest* s_current = nullptr;
};

}  // namespace blendtest

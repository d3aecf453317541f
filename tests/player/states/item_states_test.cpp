// Her half of working an object or an item: the side a timed object is
// worked from, a held key that keeps an interaction going one step a frame,
// a damage deferred once per interaction, the faked start of a re-entry
// and the short use of an item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/angles.h"
#include "fx/effect_primitives.h"
#include "platform/host/registry.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "player/player_input.h"
#include "player/states/item_states.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/player/hold_key.h"
#include "tests/player/player_test_kit.h"
#include "tests/tools/test_files.h"
#include "world/game_tracker.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

using namespace playertest;

constexpr uint32_t kStepDone = 0x100000, kAnimEnd = 0x8000000, kDamage = 0x1000000;
constexpr int32_t kLocalInteract = 7, kLocalUseItem = 45, kLocalStand = 23;

// The lever's answers: its kind, flags and busy word, its placement
// (heading at the third float) and its interaction record.
struct Lever {
    int32_t kind = 6;
    uint32_t flags = 0;
    uint32_t busy = 0;
    alignas(16) float placement[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t record[80] = {};
    std::vector<std::pair<uint32_t, uint32_t>> told;
};
Lever* s_lever = nullptr;

uint64_t LeverQuery(Instance*, uint32_t code) {
    if (!s_lever) return 0;
    switch (code) {
        case 3: return s_lever->busy;
        case 4: return uint64_t(s_lever->kind);
        case 5: return s_lever->flags;
        case 7: return uintptr_t(s_lever->placement);
        case 22: return uintptr_t(s_lever->record);
        default: return 0;
    }
}

uint64_t LeverMessage(Instance*, uint32_t code, uint32_t payload) {
    // The world's end tells the lever it goes; the test is over by then.
    if (s_lever) s_lever->told.push_back({code, payload});
    return 0;
}

class ItemStatesTest : public PlayerTest {
public:
    ItemStatesTest() { s_lever = &lever; }
    ~ItemStatesTest() override {
        s_lever = nullptr;
        g_gameTracker.timeMult = savedTimeMult;
        if (tuningCopied) g_playerTuningBlock = savedTuning;
    }
    // Her tuning as a copy the test may write.
    template <class T>
    void PutTuning(uint32_t offset, T value) {
        if (!tuningCopied) {
            savedTuning = g_playerTuningBlock;
            tuningBytes.assign(g_playerTuningBlock.bytes, g_playerTuningBlock.bytes + kPlayerTuningSize);
            g_playerTuningBlock = PLAYER_TuningOf(tuningBytes.data());
            tuningCopied = true;
        }
        memcpy(tuningBytes.data() + offset, &value, sizeof value);
    }

    // The heroine with the real item states, and the lever in slot 3 at
    // the origin; the start animations of its record are `start` (255:
    // none).
    void Prepare(uint8_t start = 1) {
        Birth();
        machine->localFactoryTable[kLocalInteract] = PLAYER_MakeState<PlayerStateInteractObject>;
        machine->localFactoryTable[kLocalUseItem] = PLAYER_MakeState<PlayerStateUseItemA>;
        lever.record[33] = lever.record[34] = lever.record[35] = lever.record[36] = start;
        const int16_t distance = 100;
        memcpy(lever.record + 74, &distance, sizeof distance);
        object3 = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(object3, nullptr);
        object3->queryHandler = LeverQuery;
        object3->messageHandler = LeverMessage;
        gPlayer->interactionSlots[3].instance = object3;
        gPlayer->interactionSlots[4].instance = object3;
        gPlayer->interactionMask = (1u << 3) | (1u << 4);
        g_gameTracker.timeMult = 1.0f;
    }
    int Told(uint32_t code) const {
        int n = 0;
        for (const auto& m : lever.told) n += m.first == code;
        return n;
    }
    // The messages of one code waiting in a queue.
    static int Waiting(const StateMessageQueue& q, uint32_t code) {
        int n = 0;
        for (uint32_t c : Codes(q)) n += c == code;
        return n;
    }

    Lever lever;
    Instance* object3 = nullptr;
    float savedTimeMult = g_gameTracker.timeMult;
    PlayerTuning savedTuning{nullptr};
    std::vector<uint8_t> tuningBytes;
    bool tuningCopied = false;
};

// The far side of a timed object: her heading to it more than 0.25 off its
// own. She stands on a line 100 in front of the lever (heading 0), offset
// sideways by x; the heading to it is then -atan(x / 100).
TEST_F(ItemStatesTest, ATimedObjectIsWorkedFromTheSideHerHeadingToItGives) {
    struct Case {
        float angle;  // her heading to the lever
        bool far;
    } cases[] = {{0.0f, false}, {0.2f, false}, {-0.2f, false}, {0.3f, true}, {-0.3f, true}, {3.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        float offset = -1.0f;
        EXPECT_EQ(PLAYER_InteractSide(c.angle, 0.0f, &offset), c.far ? 1 : 0);
        EXPECT_FLOAT_EQ(offset, c.far ? 0.5f : 0.0f);
        // A whole turn apart is the same heading.
        EXPECT_EQ(PLAYER_InteractSide(c.angle + 6.2831853f, 0.0f, &offset), c.far ? 1 : 0);
    }

    Prepare();
    lever.kind = 8;
    struct Place {
        float x;
        bool far;
    } places[] = {{100.0f * std::tan(0.2f), false}, {100.0f * std::tan(0.3f), true}, {-100.0f * std::tan(0.3f), true}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.x);
        lever.told.clear();
        lever.flags = 0;
        player->position = Vector(p.x, 100.0f, 0.0f);
        Base(kLocalInteract);
        ASSERT_EQ(Told(0x80002A), 1);
        for (const auto& m : lever.told)
            if (m.first == 0x80002A) EXPECT_EQ(m.second & 1u, p.far ? 1u : 0u);
        // She stands facing it, turned by the far side's offset.
        EXPECT_NEAR(player->rotation.z, 3.14159265f + (p.far ? 0.5f : 0.0f), 1e-4f);
        PLAYER_SetState(machine, kGroundMove, 0);
    }
}

// Holding the use key keeps a kind-6 interaction at its step: the step-done
// comes back once each frame, never more; letting go ends it.
TEST_F(ItemStatesTest, HoldingTheUseKeyRepeatsTheStepOnceAFrame) {
    HoldKey keys;
    Prepare();
    Base(kLocalInteract);
    keys.Key(true);
    ASSERT_TRUE(PLAYER_IsActionDown(83));
    MSG_QueueAdd(&object->pending, kStepDone, 0, 0);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        machine->Step();
        EXPECT_EQ(machine->BaseIndex(), kLocalInteract);
        EXPECT_EQ(Waiting(object->pending, kStepDone) + Waiting(object->deferred, kStepDone), 1);
    }
    keys.Key(false);
    machine->Step();
    EXPECT_EQ(machine->BaseIndex(), kGroundMove);
    EXPECT_EQ(Told(0x800020), 2) << "once at the start, once at the end";
}

// A re-entry with an argument skips the start: the animation end waits in
// her queue at once, with the fake data -2.
TEST_F(ItemStatesTest, AReentryFakesTheEndOfItsStartingAnimation) {
    Prepare();
    Base(kLocalInteract, 12);
    const StateMessageNode* first = object->pending.head->next;
    ASSERT_NE(first, object->pending.tail);
    EXPECT_EQ(first->message.code, kAnimEnd);
    EXPECT_EQ(intptr_t(first->message.data), -2);
}

// A start animation of 255 ends a kind-9 interaction at once and has other
// kinds tell her the step is done.
TEST_F(ItemStatesTest, NoStartingAnimationEndsOrStepsAtOnce) {
    Prepare(255);
    lever.kind = 9;
    Base(kLocalInteract);
    EXPECT_EQ(machine->BaseIndex(), kGroundMove);
}

// A hit while she works a kind-6 lever that is held is held back once: a
// step-done goes first, so she leaves, and the copy reaches her after it.
// In a second interaction the next hit is held back the same way rather
// than lost.
TEST_F(ItemStatesTest, AHitIsDeferredOncePerInteraction) {
    HoldKey keys;
    Prepare();
    keys.Key(true);
    const Vector at(1.0f, 2.0f, 3.0f);
    for (int interaction = 0; interaction < 2; ++interaction) {
        SCOPED_TRACE(interaction);
        Base(kLocalInteract);
        MSG_QueueAdd(&object->pending, kStepDone, 0, 0);
        machine->Step();
        ASSERT_EQ(machine->BaseIndex(), kLocalInteract);
        HitPayload* hit = MSG_NewHit(object3, nullptr, 0, 25.0f, 0, 0, 0, 0, 1, 0, 0, 0, &at, nullptr, 0, 0, 0,
                                     nullptr, 0, 1.0f);
        MSG_QueueAdd(&object->pending, kDamage, MSG_Word(hit), 0);
        MSG_QueueAdd(&object->pending, kDamage, MSG_Word(hit), 0);
        machine->Step();
        // The repeat of the held key; for each hit a step-done that ends
        // the interaction; one copy, after the first hit's step-done.
        std::vector<uint32_t> waiting = Codes(object->pending);
        for (uint32_t c : Codes(object->deferred)) waiting.push_back(c);
        waiting.erase(std::remove(waiting.begin(), waiting.end(), 0u), waiting.end());
        const std::vector<uint32_t> expected = {kStepDone, kStepDone, kDamage, kStepDone};
        EXPECT_EQ(waiting, expected);
        for (const StateMessageNode* n = object->pending.head->next; n != object->pending.tail; n = n->next)
            if (n->message.code == kDamage) {
                const auto* copy = reinterpret_cast<const HitPayload*>(n->message.data);
                EXPECT_FLOAT_EQ(copy->amount, 25.0f);
                EXPECT_FLOAT_EQ(copy->hitPoint.y, 2.0f);
            }
        MSG_QueueClear(&object->deferred);
        MSG_QueueClear(&object->pending);
        PLAYER_SetState(machine, kGroundMove, 0);
    }
}

// The short use tells the item and stands her up once its four frames
// have run out, not before.
TEST_F(ItemStatesTest, AShortUseStandsHerUpAfterFourFrames) {
    Prepare();
    Base(kLocalUseItem, 1);
    EXPECT_EQ(Told(0x800077), 1);
    for (int frame = 1; frame <= 4; ++frame) {
        machine->Step();
        EXPECT_EQ(machine->BaseIndex(), kLocalUseItem) << "frame " << frame;
    }
    machine->Step();
    EXPECT_EQ(machine->BaseIndex(), kLocalStand);
    EXPECT_EQ(Told(0x800078), 1);
}

// Her glows go when she has picked an item up, whether the pickup ends
// with its animation or another state cuts it short; her other effects
// and the glows of others stay.
TEST_F(ItemStatesTest, APickupPutsOutHerGlowsOnly) {
    constexpr int32_t kLocalPickUp = 9;
    constexpr uint32_t kPickupAnimEnd = 0x8000000;
    struct Case {
        const char* name;
        bool byAnimationEnd;
    };
    const Case cases[] = {{"animation end", true}, {"cut short", false}};
    Prepare();
    machine->localFactoryTable[kLocalPickUp] = PLAYER_MakeState<PlayerStateSwitchEquipment>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto add = [](Instance* on, uint8_t kind) {
            auto* p = new EffectPrimitive();
            p->instance = on;
            p->kind = kind;
            p->remaining = 30;
            p->segmentId = 7;
            FX_AddPrimitive(p);
            return p;
        };
        EffectPrimitive* herGlow = add(player, FXK_GLOW);
        EffectPrimitive* herRing = add(player, FXK_RING);
        EffectPrimitive* leverGlow = add(object3, FXK_GLOW);
        Base(kLocalPickUp);
        ASSERT_EQ(machine->BaseIndex(), kLocalPickUp);
        EXPECT_FALSE(herGlow->Dead());
        if (c.byAnimationEnd) {
            MSG_QueueAdd(&object->pending, kPickupAnimEnd, 0, 0);
            machine->Step();
            EXPECT_EQ(machine->BaseIndex(), kGroundMove);
        } else {
            PLAYER_SetState(machine, kLocalStand, 0);
        }
        EXPECT_TRUE(herGlow->Dead());
        EXPECT_FALSE(herRing->Dead());
        EXPECT_FALSE(leverGlow->Dead());
        FX_EndPrimitive(herRing);
        FX_EndPrimitive(leverGlow);
        FX_PurgeDeadPrimitives();
        MSG_QueueClear(&object->pending);
        PLAYER_SetState(machine, kGroundMove, 0);
    }
}

// The pickup's animation: under water her swimming one when she has one;
// else the reach when the item lies more than 250 above her, else the
// crouched one when she came crouching, else the standing one. The item
// is the lever, put in slot 5 at the height of the case.
TEST_F(ItemStatesTest, APickupChoosesItsAnimationByWaterHeightAndStance) {
    constexpr int32_t kLocalPickUp = 9;
    constexpr int16_t kStanding = 101, kCrouched = 102, kHigh = 103, kSwimming = 104;
    struct Case {
        const char* name;
        float height;      // of the item above her feet
        bool fromCrouch;   // the state before was 23
        bool inWater;
        int16_t swimAnim;  // her tuning's under-water pickup (-1 none)
        int16_t expected;
    } cases[] = {
        {"level", 0.0f, false, false, kSwimming, kStanding},
        {"just at the reach", 250.0f, false, false, kSwimming, kStanding},
        {"above the reach", 251.0f, false, false, kSwimming, kHigh},
        {"crouched, low", 10.0f, true, false, kSwimming, kCrouched},
        {"crouched, high", 300.0f, true, false, kSwimming, kHigh},
        {"under water", 300.0f, true, true, kSwimming, kSwimming},
        {"under water without its own", 300.0f, false, true, -1, kHigh},
        {"under water without its own, low", 0.0f, false, true, -1, kStanding},
    };
    Prepare();
    machine->localFactoryTable[kLocalPickUp] = PLAYER_MakeState<PlayerStateSwitchEquipment>;
    PutTuning<int16_t>(3552, kStanding);
    PutTuning<int16_t>(3554, kCrouched);
    PutTuning<int16_t>(3556, kHigh);
    gPlayer->interactionSlots[5].instance = object3;
    gPlayer->interactionMask |= 1u << 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutTuning<int16_t>(3558, c.swimAnim);
        player->position = Vector(0.0f, 0.0f, 0.0f);
        object3->position = Vector(40.0f, 0.0f, c.height);
        Base(c.fromCrouch ? kLocalStand : kGroundMove);
        if (c.inWater)
            gPlayer->contactFlags |= PLAYERSTATUS_IN_WATER;
        else
            gPlayer->contactFlags &= ~PLAYERSTATUS_IN_WATER;
        gPlayer->animLayers.fullBodyIndex = -1;
        Base(kLocalPickUp);
        ASSERT_EQ(machine->BaseIndex(), kLocalPickUp);
        EXPECT_EQ(gPlayer->animLayers.fullBodyIndex, c.expected);
        gPlayer->contactFlags &= ~PLAYERSTATUS_IN_WATER;
        PLAYER_SetState(machine, kGroundMove, 0);
        MSG_QueueClear(&object->pending);
        MSG_QueueClear(&object->deferred);
    }
}

// The end of her pickup animation, or its loop, ends the pickup (into 23
// when she came crouching, else ground movement); the end of the queue and
// markers do not.
TEST_F(ItemStatesTest, APickupEndsOnItsAnimationEndOrLoopOnly) {
    constexpr int32_t kLocalPickUp = 9;
    struct Case {
        uint32_t code;
        bool fromCrouch;
        int32_t next;  // -1: she stays
    } cases[] = {
        {0x8000000, false, kGroundMove}, {0x8000001, false, kGroundMove}, {0x8000000, true, kLocalStand},
        {0x8000005, false, -1},          {0x8000004, false, -1},
    };
    Prepare();
    machine->localFactoryTable[kLocalPickUp] = PLAYER_MakeState<PlayerStateSwitchEquipment>;
    gPlayer->interactionSlots[5].instance = object3;
    gPlayer->interactionMask |= 1u << 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.code));
        Base(c.fromCrouch ? kLocalStand : kGroundMove);
        Base(kLocalPickUp);
        MSG_QueueClear(&object->pending);
        MSG_QueueClear(&object->deferred);
        MSG_QueueAdd(&object->pending, c.code, 0, 0);
        machine->Step();
        EXPECT_EQ(machine->BaseIndex(), c.next < 0 ? kLocalPickUp : c.next);
        PLAYER_SetState(machine, kGroundMove, 0);
        MSG_QueueClear(&object->pending);
        MSG_QueueClear(&object->deferred);
    }
}

}  // namespace

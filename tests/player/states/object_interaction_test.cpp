// The start of work on an object (the item and device states' Enter): the
// object of the slot, her alignment by its interaction record, its paired
// animation on her and the steering handed to the animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "player/player_anim.h"
#include "player/player_routines.h"
#include "player/states/state_routines.h"
#include "objects/interaction_record.h"
#include "tests/player/player_test_kit.h"
#include "tools/objects/physob_kit.h"
#include "tools/units/section_builder.h"

namespace {

using namespace playertest;

// Puts the object into every reach slot: the state must pick its own by
// the mask.
void FillReachSlots(Instance* object) {
    for (ReachSlot& slot : gPlayer->interactionSlots) slot.instance = object;
}

constexpr int32_t kWorked = 5;

// An object whose data block is its interaction record: kind 1, in front
// of it by its own heading, 100 away, no extra angle; its value 7.
ObjectDesc Worked() {
    ObjectDesc o = worldtest::Object("worked", kWorked);
    o.dataBlock = [](SectionBuilder& b) {
        KitInteraction r;
        r.alignKind = 1;
        r.alignDistance = 100;
        r.value = 7;
        return PHYSOBKIT_PutInteractionRecord(b, r);
    };
    return o;
}

// The object's answers: its interaction record (its data block unless the
// test forges another), whether she works it turned round, and its paired
// animation.
uint64_t s_interactionRecord = 0;
uint64_t s_interactionTurnedRound = 0;
uint64_t InteractionCrateQuery(Instance*, uint32_t code) {
    switch (code) {
        case 72: return s_interactionRecord;
        case 125: return s_interactionTurnedRound;
        case 146: return 0;
        default: return 0;
    }
}

class ObjectInteractionTest : public PlayerTest {
public:
    Instance* BirthWithWorked() {
        Birth({}, Vector(0.0f, 0.0f, 0.0f), {Worked()});
        Instance* worked = Born(Load(kWorked), Vector(500.0f, 200.0f, 0.0f));
        if (!worked) return nullptr;
        worked->queryHandler = InteractionCrateQuery;
        s_interactionRecord = uint32_t(uintptr_t(worked->object->dataBlock.Get()));
        s_interactionTurnedRound = 0;
        return worked;
    }
};

TEST_F(ObjectInteractionTest, AlignsToTheSlotsObjectAndPlaysItsAnimationOnHer) {
    Instance* crate = BirthWithWorked();
    ASSERT_NE(crate, nullptr);
    // Only slot 26 holds the crate.
    gPlayer->interactionSlots[26].instance = crate;
    // Where the crate's heading puts her: the record's kind 1 stands her
    // 100 along the crate's facing, turned round when it answers 125.
    struct Case {
        uint64_t turnedRound;
        float offsetY;  // her place relative to where she stands (heading 0)
    } cases[] = {{0, 200.0f - 100.0f}, {1, 200.0f + 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turnedRound);
        s_interactionTurnedRound = c.turnedRound;
        gPlayer->interactionMask = 1u << 26;
        gPlayer->controlMode = 1;
        ObjectInteraction state{26, nullptr};
        PLAYER_BeginObjectInteraction(&state, object);
        EXPECT_EQ(state.object, crate);
        EXPECT_EQ(object->interactionObject, crate);
        EXPECT_EQ(gPlayer->controlMode, 0);
        Vector rotation, offset;
        ANIM_GetReferencePoints(&rotation, &offset);
        EXPECT_NEAR(offset.x, 500.0f, 1e-2f);
        EXPECT_NEAR(offset.y, c.offsetY, 1e-2f);
        // The crate's animation 0 runs on her base section.
        const AnimSection* base = PLAYER_BaseSection(player);
        ASSERT_NE(base, nullptr);
        ASSERT_GT(base->layerCount, 0);
        EXPECT_EQ(base->layers[0].objectData, crate->object);
        EXPECT_EQ(base->layers[0].animIndex, 0);
    }
}

// An answer that is no record of the object's own data aligns her to
// nothing; the object's animation still starts on her.
TEST_F(ObjectInteractionTest, ARecordOutsideTheObjectsDataIsNotRead) {
    Instance* crate = BirthWithWorked();
    ASSERT_NE(crate, nullptr);
    static const InteractionRecord forged{{0.0f, 0.0f, 0.0f, 0.0f, 0, 1, 100, 0.0f}, 7, {}};
    s_interactionRecord = uint32_t(uintptr_t(&forged));
    gPlayer->interactionSlots[26].instance = crate;
    gPlayer->interactionMask = 1u << 26;
    AnimSection* base = PLAYER_BaseSection(player);
    ASSERT_NE(base, nullptr);
    ANIM_SetReferencePoints(base, Vector(0.0f, 0.0f, 0.0f), Vector(-1.0f, -1.0f, -1.0f));
    ObjectInteraction state{26, nullptr};
    PLAYER_BeginObjectInteraction(&state, object);
    EXPECT_EQ(state.object, crate);
    Vector rotation, offset;
    ANIM_GetReferencePoints(&rotation, &offset);
    EXPECT_EQ(offset.x, -1.0f);
    EXPECT_EQ(offset.y, -1.0f);
    ASSERT_GT(base->layerCount, 0);
    EXPECT_EQ(base->layers[0].objectData, crate->object);
}

TEST_F(ObjectInteractionTest, AnEmptySlotGivesNoObject) {
    Birth();
    Instance* crate = Born(Load(kCrate), Vector(500.0f, 200.0f, 0.0f));
    crate->queryHandler = InteractionCrateQuery;
    FillReachSlots(crate);
    gPlayer->interactionMask = 1u << 7;  // another slot holds a target
    gPlayer->controlMode = 1;
    object->interactionObject = crate;
    ObjectInteraction state{26, crate};
    PLAYER_BeginObjectInteraction(&state, object);
    EXPECT_EQ(state.object, nullptr);
    EXPECT_EQ(object->interactionObject, nullptr);
    EXPECT_EQ(gPlayer->controlMode, 0);
}

TEST_F(ObjectInteractionTest, ObjectAnimationsOnHerBaseSection) {
    Birth();
    Instance* crate = Born(Load(kCrate), Vector(500.0f, 200.0f, 0.0f));
    AnimSection* base = PLAYER_BaseSection(player);
    ASSERT_NE(base, nullptr);
    struct Case {
        const Instance* object;
        int32_t number;
        uint8_t mirror;
        const ObjectData* playedFrom;
        bool mirrored;
    } cases[] = {
        {crate, 0, 0, crate->object, false},
        {crate, 0, 1, crate->object, true},
        {crate, -1, 1, player->object, true},  // her own animation 0; the mirror is not touched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.number == -1) base->SetFlag20(true);
        PLAYER_PlayObjectAnimOnPlayer(c.object, c.number, 7, c.mirror);
        EXPECT_EQ(base->layers[0].objectData, c.playedFrom);
        EXPECT_EQ(base->layers[0].animIndex, 0);
        EXPECT_EQ((base->flags & kSectionMirrorRequested) != 0, c.mirrored);
    }
}

}  // namespace

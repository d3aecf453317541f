// Animated props: their parts named by the data block, their animation
// cycle, messages passed on to the fire and the sets, and the loader's
// checks of their blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "objects/anim_sets.h"
#include "objects/interaction_record.h"
#include "objects/families/animated_props.h"
#include "objects/flammable.h"
#include "objects/physob_events.h"
#include "objects/physob_services.h"
#include "platform/pc/fatal_error.h"
#include "tests/objects/physob_test_kit.h"
#include "tools/anim/anim_writer.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// Describes a physical object with the given data block and number of animations. The lambda holds
// its own copy of prop because the block is built later, when the caller's variable may have
// changed or gone.
ObjectDesc Prop(const std::string& name, int32_t id, const KitAnimatedProp& prop, int32_t animations = 0) {
    ObjectDesc o = Object(name, id);
    o.flags = kObjectPhysical;
    o.dataBlock = [prop](SectionBuilder& b) { return PHYSOBKIT_PutAnimatedProp(b, prop); };
    for (int32_t n = 0; n < animations; ++n) {
        AnimBlockDesc block;
        block.frameCount = 4;
        block.segments.resize(1);
        // Each animation holds a different constant rotation, its own number, so their contents
        // are not alike.
        block.segments[0].channels[ANIMCH_ROT_X] = AnimChannelDesc::Constant(float(n));
        // Ids are spaced ten apart for each object: object 1 with three animations gets 210, 211
        // and 212. More than ten animations would run into the ids of the next object.
        o.animations.push_back({int16_t(200 + id * 10 + n), ANIMKIT_BuildBlock(block)});
        AnimEntryDesc row;
        // Row n names animation n, so an entry number and an animation number mean the same thing
        // in these tests.
        row.anims = {int16_t(n)};
        o.animEntries.push_back(ANIMKIT_Entry(row));
    }
    return o;
}

// A fire config that passes the loader's checks; the tests below change one value of it or build
// on it.
KitAnimatedProp Fiery() {
    KitAnimatedProp p;
    p.hasFire = true;
    p.fire.fuel = 8.0f;
    p.fire.burnRate = 1.0f;
    p.fire.spreadInterval = 1.0f;
    p.fire.radius = 6.0f;
    return p;
}

TEST_F(PhysObTest, AnimatedPropsTakeTheirPartsFromTheirData) {
    KitAnimatedProp plain;
    plain.family = 37;
    KitAnimatedProp fiery = Fiery();
    KitAnimatedProp reactive = Fiery();
    KitSetEntry catches;
    catches.id = 3;
    catches.mask = kSetEventFire;
    reactive.entries = {catches};
    KitAnimSet base;
    // This is a place in reactive.entries, not an id: place 0 holds the entry whose id is 3.
    base.entries = {0};
    reactive.sets = {base};
    reactive.baseSet = 0;
    kit.objects = {Prop("statue", 1, plain), Prop("brazier", 2, fiery), Prop("woodpile", 3, reactive)};
    Open();
    Instance* statue = Born(Load(1));
    Instance* brazier = Born(Load(2));
    Instance* woodpile = Born(Load(3));
    EXPECT_EQ(statue->processHandler, PHYSOB_PlainPropProcess);
    EXPECT_EQ(brazier->processHandler, PHYSOB_AnimatedPropProcess);
    EXPECT_EQ(PHYSOB_Header(brazier)->flags, kPhysObInitialFlags);
    EXPECT_EQ(MSG_Query<kQueryKind>(statue), 32u);
    // 0x60 is the statue's 32 with 0x40 added, the bit that the fire brings.
    EXPECT_EQ(MSG_Query<kQueryKind>(brazier), 0x60u);  // flammable
    EXPECT_EQ(statue->flammableState, nullptr);
    ASSERT_NE(brazier->flammableState, nullptr);
    EXPECT_EQ(brazier->flammableState->fuelLeft, 8.0f);
    // A fire alone brings no set player; only the woodpile, which has a set, gets one.
    EXPECT_EQ(brazier->animSetPlayer, nullptr);
    ASSERT_NE(woodpile->animSetPlayer, nullptr);
    EXPECT_EQ(MSG_Query<kQueryHasBody>(woodpile), 1u);

    // Set fire reaches both the fire and the sets; the flame's start event
    // then picks the set's fire entry.
    MSG_Post<kMsgSetFire>(woodpile, 1);
    EXPECT_EQ(woodpile->flammableState->state, FLAME_CATCHING);
    // One update of 33 ms is enough to take the fire from catching to burning, and that change
    // sends the start event.
    g_gameTracker.frameTimeMs = 33;
    PHYSOB_UpdateFlammable(woodpile, &g_gameTracker);
    EXPECT_EQ(woodpile->flammableState->state, FLAME_BURNING);
    ASSERT_NE(woodpile->animSetPlayer->chosenEntry, nullptr);
    EXPECT_EQ(woodpile->animSetPlayer->chosenEntry->id, 3);
}

// A set's interaction word is relocated like its other addresses: query 72
// answers a whole record of the prop's own data, read through the guard
// with the values the kit wrote; a set without one answers none.
TEST_F(PhysObTest, ASetsInteractionRecordIsTheQueryAnswer) {
    KitAnimatedProp prop = Fiery();
    KitInteraction use;
    use.reach = 150.0f;
    use.coneDegrees = 40.0f;
    use.alignKind = 1;
    use.alignDistance = 50;
    use.value = 9;
    KitAnimSet with, without;
    with.interactionA = use;
    prop.sets = {with, without};
    prop.baseSet = 0;
    // Both props hold the same two sets and differ only in the one they start with. The box's
    // empty answer therefore shows that the record comes from the current set and not from
    // whichever set has one.
    KitAnimatedProp bare = prop;
    bare.baseSet = 1;
    kit.objects = {Prop("chest", 1, prop), Prop("box", 2, bare)};
    Open();
    Instance* chest = Born(Load(1));
    Instance* box = Born(Load(2));
    ASSERT_NE(chest->animSetPlayer, nullptr);
    const InteractionRecord* record = OBJECT_GetInteractionRecord(chest);
    ASSERT_NE(record, nullptr);
    // The query answers a 32-bit address, so the pointer is narrowed the same way before the two
    // are compared.
    EXPECT_EQ(MSG_Query<kQueryInteractionRecord>(chest), uint64_t(uint32_t(uintptr_t(record))));
    EXPECT_EQ(record->range.reach, 150.0f);
    EXPECT_EQ(record->range.coneDegrees, 40.0f);
    EXPECT_EQ(record->range.alignKind, 1);
    EXPECT_EQ(record->range.alignDistance, 50);
    EXPECT_EQ(OBJECT_GetInteractionValue(chest), 9);
    EXPECT_EQ(MSG_Query<kQueryInteractionRecord>(box), 0u);
    EXPECT_EQ(OBJECT_GetInteractionRecord(box), nullptr);
    // Without a record the value falls back to 0, where the chest answers the 9 from its data.
    EXPECT_EQ(OBJECT_GetInteractionValue(box), 0);
}

TEST_F(PhysObTest, IndexedAnimationsOutsideTheCountAreIgnored) {
    KitAnimatedProp p;
    // The message carries a place in this list, and the list holds the animation entry: 0 plays
    // entry 2 and 1 plays entry 1. The order is reversed so that mixing up place and entry would
    // show.
    p.indexed = {2, 1};
    kit.objects = {Prop("lantern", 1, p, 3)};
    Open();
    Instance* lantern = Born(Load(1));
    ASSERT_NE(lantern->anim, nullptr);
    MSG_Post<kMsgIndexedAnim>(lantern, 0);
    const AnimData* second = INSTANCE_GetAnimEntry(lantern, 2);
    // Checked first, because two null pointers would also compare equal below.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lantern->anim->sections[0].layers[0].anim, second);
    // With two places, 0 and 1, the count itself is the lowest number out of range; the layer
    // keeps the animation it had.
    MSG_Post<kMsgIndexedAnim>(lantern, 2);  // the count
    EXPECT_EQ(lantern->anim->sections[0].layers[0].anim, second);
    MSG_Post<kMsgIndexedAnim>(lantern, 1);
    EXPECT_EQ(lantern->anim->sections[0].layers[0].anim, INSTANCE_GetAnimEntry(lantern, 1));
}

TEST_F(PhysObTest, APropThatRemovesItselfGoesInTheFrameAfterItsAnimationEnds) {
    KitAnimatedProp p;
    p.family = 37;
    p.playMode = 3;
    kit.objects = {Prop("spark", 1, p, 1)};
    Open();
    Instance* spark = Born(Load(1));
    // A frame before the animation has ended must leave the prop alive.
    spark->processHandler(spark, &g_gameTracker);
    EXPECT_EQ(spark->flags & INSTANCE_FLAG_DEAD, 0u);
    // The callback is called directly instead of playing the four frames out. The instance goes in
    // as the last argument, and the next process call is the one that marks it dead.
    PHYSOB_AnimEventCallback(nullptr, 0, 1, 0, 0, spark);  // the animation ended
    spark->processHandler(spark, &g_gameTracker);
    EXPECT_NE(spark->flags & INSTANCE_FLAG_DEAD, 0u);
}

TEST_F(PhysObTest, AnAnimatedPropSavesItsFlagsFireAndSet) {
    KitAnimatedProp p = Fiery();
    KitSetEntry opens;
    opens.mask = kSetEventUse;
    // A place in p.sets, so a use would lead from the closed set to the open one. The test applies
    // the set by message instead.
    opens.next = 1;
    p.entries = {opens};
    KitAnimSet closed, open;
    closed.entries = {0};
    p.sets = {closed, open};
    p.baseSet = 0;
    kit.objects = {Prop("chest", 1, p)};
    Open();
    Instance* chest = Born(Load(1));
    MSG_Post<kMsgApplyAnimSet>(chest, 1);  // the second set's id
    // The fire's state is written by hand, with values unlike the starting ones, so that the save
    // cannot pass by holding defaults.
    chest->flammableState->state = FLAME_BURNT_OUT;
    chest->flammableState->fuelLeft = 2.5f;
    const uint8_t* record = reinterpret_cast<const uint8_t*>(uintptr_t(MSG_Query<kQuerySavedData>(chest)));
    ASSERT_NE(record, nullptr);
    uint8_t saved[24];
    // The test keeps its own copy of the 24 bytes after the record's first 16, so the restore does
    // not depend on what later messages do with the record.
    memcpy(saved, record + 16, 24);
    int32_t group, position;
    float fuel;
    // The last twelve bytes hold three 32-bit values: the fire's state at 12, its fuel at 16 and
    // the place of the set at 20. The burnt-out state is saved as 2. memcpy reads them without
    // asking for alignment.
    memcpy(&group, saved + 12, 4);
    memcpy(&fuel, saved + 16, 4);
    memcpy(&position, saved + 20, 4);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(fuel, 2.5f);
    EXPECT_EQ(position, 1);

    // Set, state and fuel are all moved away from the saved values, so what is checked below can
    // only come from the restore.
    MSG_Post<kMsgApplyAnimSet>(chest, 0);
    chest->flammableState->state = FLAME_UNLIT;
    chest->flammableState->fuelLeft = 8.0f;
    MSG_Post<kMsgRestoreState>(chest, MSG_PushSavedData(24, saved));
    EXPECT_EQ(chest->flammableState->state, FLAME_BURNT_OUT);
    EXPECT_EQ(chest->flammableState->fuelLeft, 2.5f);
    EXPECT_EQ(MSG_Query<kQueryRefusesBreak>(chest), 1u);
}

TEST_F(PhysObTest, DamagedPropDataEndsTheLoadNamingTheObject) {
    struct Case {
        const char* what;
        std::function<void(KitAnimatedProp*)> change;
        const char* message;
    };
    // Each change starts from a default prop and damages one thing, so the message can be tied to
    // that damage. A negative fuel is refused with the same message as an infinite radius.
    const Case cases[] = {
        {"nine indexed animations", [](KitAnimatedProp* p) { p->indexedCount = 9; },
         "object crate: data block has an indexed animation count outside 0 to 8"},
        {"negative fuel", [](KitAnimatedProp* p) { *p = Fiery(); p->fire.fuel = -1.0f; },
         "object crate: fire config holds a number that is not finite"},
        {"an endless fire", [](KitAnimatedProp* p) { *p = Fiery(); p->fire.radius = 1.0f / 0.0f; },
         "object crate: fire config holds a number that is not finite"},
        {"a set of 40 entries", [](KitAnimatedProp* p) {
             // All 40 places name the one entry that exists, so every reference is valid and only
             // the count, above 32, is wrong.
             KitAnimSet big;
             big.entries.assign(40, 0);
             p->entries = {KitSetEntry{}};
             p->sets = {big};
         },
         "object crate: animation set has an entry count outside 0 to 32"},
        {"a key list of 40 keys", [](KitAnimatedProp* p) {
             // The entry is listed by a set of ordinary size, which leaves its 40 keys as the only
             // thing over a limit.
             KitSetEntry e;
             e.keys.assign(40, 1);
             p->entries = {e};
             KitAnimSet s;
             s.entries = {0};
             p->sets = {s};
         },
         "object crate: key list is longer than 32 keys"},
    };
    // EXPECT_EXIT runs its block in a child process, so a load that ends the process does not end
    // the test run. The exit code must match, and the message is searched for in what the child
    // wrote to stderr.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                KitAnimatedProp p;
                c.change(&p);
                kit.objects = {Prop("crate", 1, p)};
                Open();
                Load(1);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace

namespace {

using namespace physobtest;

// A barrel (with an animation: a prop without any never plays its sets'
// entries out) whose whole set breaks into its second set under a hit of
// 50, or once its hits add up to 100: each hit comes in its own frame, as
// the family's process takes it.
TEST_F(PhysObTest, ABarrelBreaksIntoItsNextSetOnceItsHitsAddUp) {
    KitAnimatedProp p;
    KitSetEntry breaks;
    breaks.id = 1;
    breaks.mask = kSetEventHit;
    breaks.threshold = 50.0f;
    breaks.accumulatedThreshold = 100.0f;
    breaks.next = 1;
    KitAnimSet whole, broken;
    whole.entries = {0};
    p.sets = {whole, broken};
    p.entries = {breaks};
    p.baseSet = 0;
    kit.objects = {Prop("barrel", 1, p, 1), Object("her", 2)};
    Open();
    struct Case {
        std::vector<float> hits;
        int32_t brokenAfter;  // -1: never
    };
    // Counted from 1: 40, 40 and 30 add up to 110 and pass 100 at the third hit, 40 and 40 stop at
    // 80, and 60 passes 50 at the first.
    for (const Case& c : {Case{{40, 40, 30}, 3}, Case{{40, 40}, -1}, Case{{60}, 1}}) {
        // Every case gets a new barrel, so no hits from the case before are left in its sum.
        Instance* barrel = Born(Load(1));
        Instance* her = Born(Load(2));
        int32_t brokenAfter = -1;
        for (size_t i = 0; i < c.hits.size(); ++i) {
            HitPayload* hit = MSG_NewHit(her, nullptr, 0, c.hits[i], 0, 0, 0, -1, 2, 0, -1, 0, nullptr, nullptr, 255,
                                         -1, 0, nullptr, 0, 1.0f);
            MSG_Post<kMsgHit>(barrel, hit);
            // Two process calls follow each hit before the set is read, because choosing an entry
            // and moving on to its next set are separate steps.
            barrel->processHandler(barrel, &g_gameTracker);
            barrel->processHandler(barrel, &g_gameTracker);
            const AnimSetPlayer* sets = barrel->animSetPlayer;
            // The broken set is recognised by its place in the list, 1, and only the first hit
            // after which it is current is recorded.
            if (brokenAfter < 0 && PHYSOB_AnimSetPosition(sets, sets->currentSet) == 1) brokenAfter = int32_t(i + 1);
        }
        EXPECT_EQ(brokenAfter, c.brokenAfter) << c.hits.size();
        INSTANCE_Remove(barrel, 0, 1);
        INSTANCE_Remove(her, 0, 1);
    }
}

}  // namespace

// Animation sets: entries that wait for enough of their events, the pending
// set that blocks until it is applied, the numbering of ids and the random
// chooser.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/util/random.h"
#include "objects/anim_sets.h"
#include "objects/flammable.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// Sets and entries laid out in one block the test keeps, as they lie in a
// loaded object: sets (each followed by its entry addresses), then the
// entries, each list ended by a record without its tag.
class SetImage {
public:
    // The zero fill matters: fields that Set and Entry leave alone read as 0, and the untouched
    // bytes after the last record serve as its list's end mark.
    SetImage() : bytes(8192, 0) {}
    // The entries must be made before the set, because their addresses are written into the slots
    // right behind the set's header. Sets follow one another without gaps, so the order of calls
    // is the order of the list, and the first call fixes firstSet.
    AnimSet* Set(int16_t id, uint16_t flags, std::vector<AnimSetEntry*> entries) {
        auto* set = Take<AnimSet>(sizeof(AnimSet) + 4 * entries.size());
        set->tag = kAnimSetTag;
        set->id = id;
        set->flags = flags;
        set->anim = 255;
        set->entryCount = int32_t(entries.size());
        auto* slots = const_cast<Ptr32<AnimSetEntry>*>(ANIMSET_Entries(set));
        for (size_t i = 0; i < entries.size(); ++i) slots[i] = entries[i];
        if (!firstSet) firstSet = set;
        return set;
    }
    // Call it after the last Set: it steps over four bytes that are still zero, where the next set
    // would have begun.
    void EndSets() { Take<uint32_t>(4); }
    // Entries form one array that starts at byte 4096, halfway through the block. The sets must
    // therefore stay within the first 4096 bytes, four for each listed entry included.
    AnimSetEntry* Entry(int16_t id, uint32_t mask, float threshold, float accumulated = 0.0f) {
        auto* e = entryArea ? entryArea + entryCount : nullptr;
        if (!e) {
            entryArea = reinterpret_cast<AnimSetEntry*>(bytes.data() + 4096);
            e = entryArea;
        }
        ++entryCount;
        e->tag = kAnimSetEntryTag;
        e->id = id;
        e->mask = mask;
        e->anim = 255;
        e->nearMissAnim = 255;
        e->threshold = threshold;
        e->accumulatedThreshold = accumulated;
        return e;
    }

    // firstSet, entryArea and the slots all point into this buffer. Assigning a fresh SetImage
    // therefore resets everything at once, but leaves any pointer taken from the old image
    // dangling.
    std::vector<uint8_t> bytes;
    size_t used = 0;
    AnimSet* firstSet = nullptr;
    AnimSetEntry* entryArea = nullptr;
    int32_t entryCount = 0;

private:
    template <class T>
    T* Take(size_t size) {
        T* at = reinterpret_cast<T*>(bytes.data() + used);
        used += size;
        return at;
    }
};

// The handlers are plain functions with no place for a context, so they reach the fixture's image
// through this pointer.
SetImage* s_image;
// Codes 231 and 232 answer the image's first set and first entry in place of a loaded object's
// data. An answer of 0 from the set query counts as none and falls through to the default query.
uint64_t SetQuery(Instance* instance, uint32_t code) {
    if (code == 231) return s_image->firstSet ? MSG_Word(s_image->firstSet) : 0;
    if (code == 232) return s_image->entryArea ? MSG_Word(s_image->entryArea) : 0;
    if (const uint64_t answer = PHYSOB_AnimSetQuery(instance, code)) return answer;
    return PHYSOB_DefaultQuery(instance, code);
}
uint64_t SetMessage(Instance* instance, uint32_t code, uint32_t data) {
    MessagePair message{code, data};
    PHYSOB_AnimSetMessage(instance, &message);
    return 0;
}

class AnimSetTest : public PhysObTest {
public:
    AnimSetTest() {
        s_image = &image;
        kit.objects = {Physical("barrel", 1, PHYSOBKIT_DataBlock(Block(4)))};
        Open();
    }
    ~AnimSetTest() override { s_image = nullptr; }
    // The handlers go in before the player is created, so that any query or message sent during
    // the two calls already reaches the image.
    Instance* Prop(const AnimSet* base) {
        Instance* prop = Born(Load(1));
        prop->queryHandler = SetQuery;
        prop->messageHandler = SetMessage;
        PHYSOB_CreateAnimSetPlayer(prop);
        PHYSOB_StartAnimSets(prop, base);
        return prop;
    }
    // Posts one hit and runs the set process once, so that each call stands for a frame of its
    // own.
    static void Hit(Instance* prop, float amount) {
        HitPayload* hit = MSG_NewHit(nullptr, nullptr, 0, amount, 0, 0, 0, -1, 2, 0, -1, 0, nullptr, nullptr, 255, -1,
                                     0, nullptr, 0, 1.0f);
        MSG_Post<kMsgHit>(prop, hit);
        PHYSOB_AnimSetProcess(prop);
    }
    SetImage image;
};

TEST_F(AnimSetTest, AHitEntryTriggersOnASingleHitOrOnTheSumPastItsThreshold) {
    // Threshold 50 for one hit, 100 for the sum: 60 triggers at once (weight
    // 10); 40 and 40 do not (80), a third of 30 does (110 - 100 = 10).
    struct Case {
        std::vector<float> hits;
        int32_t triggeredAt;  // -1 never
    };
    // The lone 49 stays under both limits, 50 for one hit and 100 for the sum.
    const Case cases[] = {{{60}, 0}, {{40, 40, 30}, 2}, {{40, 40}, -1}, {{49}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hits.size());
        image = SetImage();
        AnimSetEntry* breaks = image.Entry(7, kSetEventHit, 50.0f, 100.0f);
        AnimSet* broken = nullptr;
        AnimSet* whole = image.Set(0, 0, {breaks});
        broken = image.Set(1, 0, {});
        image.EndSets();
        // The link is made last because the set it leads to has to follow the first one in the
        // list.
        breaks->next = broken;
        Instance* prop = Prop(whole);
        int32_t triggered = -1;
        for (size_t i = 0; i < c.hits.size(); ++i) {
            Hit(prop, c.hits[i]);
            // Only the first hit that leaves a chosen entry is noted; later ones do not move the
            // index.
            if (triggered < 0 && prop->animSetPlayer->chosenEntry) triggered = int32_t(i);
        }
        EXPECT_EQ(triggered, c.triggeredAt);
        // The cast through int64_t sign-extends -1, so the expected answer for no entry has all 64
        // bits set.
        EXPECT_EQ(MSG_Query<kQueryChosenEntry>(prop), uint64_t(int64_t(c.triggeredAt >= 0 ? 7 : -1)));
        // The prop goes before the next round replaces the image, since its player points into the
        // old block.
        INSTANCE_Remove(prop, 0, 1);
    }
}

TEST_F(AnimSetTest, APendingSetBlocksEveryChooserUntilItIsApplied) {
    AnimSetEntry* use = image.Entry(0, kSetEventUse | kSetEventHit, 0.0f);
    AnimSetEntry* again = image.Entry(1, kSetEventUse, 0.0f);
    AnimSet* closed = image.Set(0, 0, {use});
    AnimSet* open = image.Set(1, 0x10, {again});
    image.EndSets();
    use->next = open;
    Instance* door = Prop(closed);
    EXPECT_EQ(MSG_Query<kQueryInteractionFlags>(door) & 0x80, 0x80u);  // a use entry waits
    EXPECT_EQ(MSG_Query<kQueryCarrierObject>(door), 1u);
    // The use picks the entry, whose next set becomes pending while the closed set stays current.
    MSG_Post<kMsgActivate>(door, 1);
    EXPECT_EQ(door->animSetPlayer->chosenEntry, use);
    EXPECT_EQ(door->animSetPlayer->pendingSet, open);
    EXPECT_EQ(MSG_Query<kQueryInteractionFlags>(door) & 0x80, 0u);
    EXPECT_EQ(MSG_Query<kQueryCarrierObject>(door), 0u);
    // Blocked: neither a use nor a hit plays anything now.
    door->animSetPlayer->chosenEntry = nullptr;
    // chosenEntry was cleared by hand so that a new pick would show. The entry also listens for
    // hits with a threshold of 0, so without the block the 500 would be enough to choose it.
    MSG_Post<kMsgActivate>(door, 1);
    Hit(door, 500.0f);
    EXPECT_EQ(door->animSetPlayer->chosenEntry, nullptr);
    EXPECT_EQ(MSG_Query<kQueryRefusesBreak>(door), 0u);
    // The end of the action is what makes the pending set current and lifts the block.
    MSG_Post<kMsgActionDone>(door);
    EXPECT_EQ(door->animSetPlayer->currentSet, open);
    EXPECT_EQ(door->animSetPlayer->pendingSet, nullptr);
    EXPECT_EQ(MSG_Query<kQueryRefusesBreak>(door), 1u);
    EXPECT_EQ(MSG_Query<kQueryWaterDamage>(door), 1u);
    // The save names the set's place in the list; a restore brings it back.
    const uint8_t* record = reinterpret_cast<const uint8_t*>(uintptr_t(MSG_Query<kQuerySavedData>(door)));
    int32_t position;
    // The saved position is a 32-bit number 16 bytes into the record and counts from 0, so the
    // second set is 1.
    memcpy(&position, record + 16, 4);
    EXPECT_EQ(position, 1);
    MSG_Post<kMsgApplyAnimSet>(door, 0);
    EXPECT_EQ(door->animSetPlayer->currentSet, closed);
    // Going back to the closed set first makes sure that the restore has something to change.
    MSG_Post<kMsgRestoreState>(door, MSG_PushSavedData(4, &position));
    EXPECT_EQ(door->animSetPlayer->currentSet, open);
    MSG_Post<kMsgApplyAnimSet>(door, 9);  // no such set
    EXPECT_EQ(door->animSetPlayer->currentSet, open);
}

TEST_F(AnimSetTest, NegativeIdsTakeTheLowestFreeNumbers) {
    AnimSetEntry* a = image.Entry(-1, kSetEventUse, 0.0f);
    AnimSetEntry* b = image.Entry(0, kSetEventUse, 0.0f);
    AnimSetEntry* c = image.Entry(-5, kSetEventUse, 0.0f);
    AnimSet* first = image.Set(-1, 0, {a, b});
    AnimSet* second = image.Set(0, 0, {c});
    AnimSet* third = image.Set(-2, 0, {});
    image.EndSets();
    // Called for its side effect: starting the sets writes the missing ids into the image. With 0
    // taken, the sets -1 and -2 become 1 and 2. Entries have a numbering of their own that runs
    // across sets, so -1 and -5 become 1 and 2 as well.
    Prop(first);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 0);
    EXPECT_EQ(third->id, 2);
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(b->id, 0);
    EXPECT_EQ(c->id, 2);
}

TEST_F(AnimSetTest, AFlameEventPicksAFireEntryAtRandomWithThePinnedSeed) {
    // Of three matches the second replaces the first when its draw x 2 is
    // below 32767, the third when its draw x 3 is: the draws that follow
    // seeds 9, 0 and 1 keep the first, take the second and take the third.
    struct Case {
        uint32_t seed;
        int16_t chosen;
    };
    for (const Case& c : {Case{9, 10}, Case{0, 11}, Case{1, 12}}) {
        image = SetImage();
        AnimSetEntry* e1 = image.Entry(10, kSetEventFire, 0.0f);
        AnimSetEntry* e2 = image.Entry(11, kSetEventFire, 0.0f);
        AnimSetEntry* e3 = image.Entry(12, kSetEventFire, 0.0f);
        // This entry comes first in the set but does not listen for fire. It must not count as a
        // match, or the draws would fall on different entries.
        AnimSetEntry* use = image.Entry(13, kSetEventUse, 0.0f);
        AnimSet* set = image.Set(0, 0, {use, e1, e2, e3});
        image.EndSets();
        Instance* prop = Prop(set);
        // Seeded after the prop is set up, so that no draw made during its creation can shift the
        // sequence.
        g_randSeed = c.seed;
        MSG_Post<kMsgFlameEvent>(prop, MSG_PushShortInts(kFlameEventStarts, 0, -1));
        ASSERT_NE(prop->animSetPlayer->chosenEntry, nullptr) << c.seed;
        EXPECT_EQ(prop->animSetPlayer->chosenEntry->id, c.chosen) << c.seed;
        EXPECT_EQ(prop->animSetPlayer->activeMask, kSetEventFire);
        INSTANCE_Remove(prop, 0, 1);
    }
}

}  // namespace

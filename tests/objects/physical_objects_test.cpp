// The physical class: family dispatch, the record and its states, the
// authored events and the default query.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/physical_objects.h"
#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "objects/physob_events.h"
#include "world/instance/attachment.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "physics/game_world.h"
#include "physics/rigid_body.h"
#include "tests/objects/physob_test_kit.h"
#include "tools/objects/physob_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// Runs four objects through one set of checks: three whose data blocks differ in family number or
// mark, and one with no block at all. Only family 4 with the right mark gets handlers and a
// record. The loop then tears each record down by a second PHYSOB_Init, while the last instance
// goes through the ordinary removal.
TEST_F(PhysObTest, TheDataBlockPicksTheFamilyAndItsHandlers) {
    kit.objects = {
        Physical("plain", 1, PHYSOBKIT_DataBlock(Block(4))),
        Physical("unknown", 2, PHYSOBKIT_DataBlock(Block(1))),
        Physical("badmark", 3, PHYSOBKIT_DataBlock(Block(4, 0xB00C))),
        Physical("crate", 4, {}),
    };
    Open();
    struct Case {
        int32_t id;
        bool family4;
        uint64_t validity;  // query 1
    };
    // Validity and family are separate answers. Block(1) is a valid block of another family, so it
    // gives 32 but false; the wrong mark 0xB00C gives 0; the crate, which has no block to be
    // wrong, still answers 32.
    const Case cases[] = {{1, true, 32}, {2, false, 32}, {3, false, 0}, {4, false, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Instance* instance = Born(Load(c.id));
        ASSERT_NE(instance, nullptr);
        EXPECT_NE(instance->flags & INSTANCE_FLAG_CLASS_INIT, 0u);
        EXPECT_EQ(PHYSOB_DefaultQuery(instance, 1), c.validity);
        EXPECT_EQ(PHYSOB_IsFamily(instance, 4), c.family4);
        EXPECT_EQ(PHYSOB_IsObjectFamily(instance->object, 4), c.family4);
        // The class sets these limits whatever the block holds, so even the object with the bad
        // mark has 640 in each.
        for (float limit : instance->speedLimits) EXPECT_EQ(limit, 640.0f);
        if (c.family4) {
            EXPECT_EQ(instance->processHandler, PHYSOB_CommonProcess);
            EXPECT_EQ(instance->collideHandler, PHYSOB_ApplyPushOut);
            EXPECT_EQ(instance->postMoveHandler, PHYSOB_SettleOnGround);
            EXPECT_EQ(instance->queryHandler, PHYSOB_DefaultQuery);
            EXPECT_EQ(instance->messageHandler, PHYSOB_ForwardMessage);
            const PhysObHeader* header = PHYSOB_Header(instance);
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->flags, 1u);
            EXPECT_EQ(header->stateFn, PHYSOB_RestoreFlagsState);
            EXPECT_EQ(header->timer, 0.0f);
            // An index of -1 marks a free slot. Zero could not, since 0 is a real entry of an
            // event table.
            for (const PendingEventSlot& slot : header->pending) EXPECT_EQ(slot.eventIndex, -1);
            EXPECT_EQ(INSTANCE_Query(instance, 82), 1u);
        } else {
            // Outside the family no record is allocated, so PHYSOB_Header answers null and callers
            // have to check it before they touch flags or state.
            EXPECT_NE(instance->messageHandler, PHYSOB_ForwardMessage);
            EXPECT_EQ(instance->classData, nullptr);
            EXPECT_EQ(PHYSOB_Header(instance), nullptr);
        }
        // The second call frees the record; the removal's own call would
        // leave a leak for the sanitizer to find otherwise.
        instance->flags |= INSTANCE_FLAG_DEINIT;
        PHYSOB_Init(instance, &g_gameTracker);
        EXPECT_EQ(instance->classData, nullptr);
        instance->flags &= ~INSTANCE_FLAG_DEINIT;
    }
    Instance* removed = Born(Load(1));
    INSTANCE_Remove(removed, 0, 1);
}

// Takes the flags word out through the save query and back in through a restore message, then
// posts three restores that must be refused. The block's 0x1234 is a separate word, read by query
// 2, and does not mix with the record's flags.
TEST_F(PhysObTest, ThePlainObjectSavesAndRestoresItsFlagsWord) {
    kit.objects = {Physical("plain", 1, PHYSOBKIT_DataBlock(Block(4, 0xB00B, 0x1234)))};
    Open();
    Instance* instance = Born(Load(1));
    EXPECT_EQ(INSTANCE_Query(instance, 2), 0x1234u);
    PHYSOB_Header(instance)->flags = 0x2001;
    // The query answers with an address held in an integer, hence the casts. The flags word sits
    // 16 bytes into the saved data, and memcpy reads it without assuming alignment.
    const uint8_t* saved = reinterpret_cast<const uint8_t*>(uintptr_t(INSTANCE_Query(instance, 23)));
    ASSERT_NE(saved, nullptr);
    uint32_t word;
    memcpy(&word, saved + 16, 4);
    EXPECT_EQ(word, 0x2001u);
    EXPECT_EQ(INSTANCE_Query(instance, 24), 0u);
    EXPECT_EQ(INSTANCE_Query(instance, 25), 1u);

    // Going from 0x2001 to 1 drops only bit 0x2000, and that alone swaps the answers of queries 24
    // and 25.
    PHYSOB_Header(instance)->flags = 1;
    EXPECT_EQ(INSTANCE_Query(instance, 24), 1u);
    EXPECT_EQ(INSTANCE_Query(instance, 25), 0u);
    // A local works as the source because stack addresses count as game memory; the static further
    // down does not. The flags are 1 at this point, so reading 0x2001 afterwards proves the
    // restore took effect.
    uint32_t onStack = 0x2001;
    MSG_Post<kMsgRestoreState>(instance, Restore(4, &onStack));
    EXPECT_EQ(INSTANCE_Query(instance, 3), 0x2001u);

    // Too short a record, saved bytes outside game memory and a pair outside
    // it leave the flags alone, each with a warning.
    static uint32_t outside = 0x7;
    testing::internal::CaptureStderr();
    MSG_Post<kMsgRestoreState>(instance, Restore(2, &onStack));
    MSG_Post<kMsgRestoreState>(instance, Restore(4, &outside));
    // A bare word where the record goes, as level code could post it.
    INSTANCE_Post(instance, kMsgRestoreState.code, MSG_Word(&outside));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(INSTANCE_Query(instance, 3), 0x2001u);
    size_t count = 0;
    // The ++at steps past the start of the last match, without which find would return the same
    // warning for ever.
    for (size_t at = 0; (at = warnings.find("WARNING: plain#", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 3u) << warnings;
    EXPECT_NE(warnings.find("ignored message 0x100007: bad payload"), std::string::npos) << warnings;
}

// States that write what they hear; B, entered with 2, moves on to C.
std::vector<std::string> s_states;
// Logs a message as text, so that order can be compared as a list: entering with 2 gives "B+2",
// leaving gives "B-", and 0x800054 with 9 gives "B 0x800054 9". The null it returns means the
// message was handled.
MessagePair* Note(const char* name, Instance*, MessagePair* m) {
    char line[48];
    if (m->code == kPhysObEnterState)
        snprintf(line, sizeof line, "%s+%u", name, m->data);
    else if (m->code == kPhysObLeaveState)
        snprintf(line, sizeof line, "%s-", name);
    else
        snprintf(line, sizeof line, "%s 0x%X %u", name, m->code, m->data);
    s_states.push_back(line);
    return nullptr;
}
MessagePair* StateA(Instance* i, MessagePair* m) {
    return Note("A", i, m);
}
MessagePair* StateC(Instance* i, MessagePair* m) {
    Note("C", i, m);
    return m;  // C handles nothing
}
// Changes state from inside its own enter message. The nested PHYSOB_SetState runs B's leave and
// C's enter to the end before it returns, so "B after" is logged last.
MessagePair* StateB(Instance* i, MessagePair* m) {
    Note("B", i, m);
    if (m->code == kPhysObEnterState && m->data == 2) {
        PHYSOB_SetState(i, StateC, 3);
        s_states.push_back("B after");
    }
    return nullptr;
}

TEST_F(PhysObTest, EveryStateHearsOneEnterAndOneLeaveInOrder) {
    kit.objects = {Physical("plain", 1, PHYSOBKIT_DataBlock(Block(4)))};
    Open();
    Instance* instance = Born(Load(1));
    // Birth leaves PHYSOB_RestoreFlagsState in place. Clearing it by hand makes the first
    // PHYSOB_SetState one with nothing to leave.
    PHYSOB_Header(instance)->stateFn = nullptr;
    s_states.clear();
    EXPECT_TRUE(PHYSOB_SetState(instance, StateA, 1));
    EXPECT_EQ(s_states, (std::vector<std::string>{"A+1"}));  // no state to leave
    s_states.clear();
    PHYSOB_SetState(instance, StateB, 2);
    EXPECT_EQ(s_states, (std::vector<std::string>{"A-", "B+2", "B-", "C+3", "B after"}));
    // The outer call, which was entering B, must not write B back once the nested change has
    // returned.
    EXPECT_EQ(PHYSOB_Header(instance)->stateFn, StateC);
    s_states.clear();
    INSTANCE_Post(instance, 0x800054, 9);
    EXPECT_EQ(s_states, (std::vector<std::string>{"C 0x800054 9"}));
    // C leaves its enter message unhandled.
    EXPECT_FALSE(PHYSOB_SetState(instance, StateC, 4));
}

// Entries marked by their index: id, kind, sub-code, variant, layer,
// disabled, delay.
std::vector<KitEvent> Table() {
    // The mark goes into both the payload's first byte and, plus 3, the sub-code, so a listener
    // can tell which entry fired and check that the two belong together.
    auto e = [](uint8_t mark, uint8_t id, uint8_t kind, uint8_t variant, uint8_t layer, bool disabled, int16_t delay) {
        KitEvent k;
        k.id = id;
        k.kind = kind;
        k.subCode = uint8_t(mark + 3);
        k.variant = variant;
        k.layer = layer;
        k.disabled = disabled;
        k.delay = delay;
        k.payload = {mark, 0, 0, 0};
        return k;
    };
    // Most entries share id 5 and differ from each other in one respect: entry 2 is delayed by 30,
    // 3 is on layer 1, 4 has variant 1 and 5 is disabled. An entry that fires wrongly therefore
    // shows which test let it through.
    return {
        e(0, 5, 0, 0, 0, false, 0),  e(1, 5, 1, 0, 0, false, 0), e(2, 5, 2, 0, 0, false, 30),
        e(3, 5, 2, 0, 1, false, 0),  e(4, 5, 2, 1, 0, false, 0), e(5, 5, 2, 0, 0, true, 0),
        e(6, 6, 0, 0, 0, false, 0),  e(7, 255, 2, 0, 0, false, 0), e(8, 5, 3, 0, 0, false, 0),
    };
}

TEST_F(PhysObTest, AnEventFiresTheEntriesOfItsIdLayerAndVariantThatAreNotMuted) {
    kit.objects = {Physical("lamp", 1, PHYSOBKIT_DataBlock(Block(4)), Table())};
    Open();
    Instance* lamp = BornListening(1);
    AnimLayer& target = lamp->anim->sections[0].layers[0];
    struct Case {
        uint32_t id;
        uint32_t variantBits;
        uint32_t mute;
        std::vector<uint8_t> now;
        bool queued;
    };
    // Mute bit 0x80 silences kind 1, and 0x40 silences kinds 0 and 3. Bits 0x600 include 0x200 yet
    // do not fire entry 4, so the variant is compared as a whole number, not bit by bit.
    const Case cases[] = {
        {5, 0, 0, {0, 1, 8}, true},
        {5, 0x200, 0, {4}, false},
        {5, 0x600, 0, {}, false},
        {5, 0, 0x80, {0, 8}, true},
        {5, 0, 0x40, {1}, true},
        {5, 0, 0xC0, {}, true},  // a typed entry is never muted
        {6, 0, 0, {6}, false},
        {255, 0, 0, {}, false},  // no event, whatever the table holds
        {4, 0, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " variant " << c.variantBits << " mute " << c.mute);
        // Without this the delayed entry queued by one case would still be in slot 0 when the next
        // case checks it.
        PHYSOB_ClearPendingEvents(lamp);
        target.eventFlags = c.mute;
        PHYSOB_TriggerEvent(lamp, c.id, 77, c.variantBits, nullptr);
        for (const Heard& h : heard) {
            EXPECT_EQ(h.kind, 6);
            EXPECT_EQ(PHYSOB_EventValue(h.info), 77);
            EXPECT_EQ(PHYSOB_EventSubCode(h.info), h.mark + 3);
        }
        // The loop never clears heard itself, so Marks() has to leave it empty for the next case.
        EXPECT_EQ(Marks(), c.now);
        EXPECT_EQ(PHYSOB_Header(lamp)->pending[0].eventIndex, c.queued ? 2 : -1);
    }
    // The entries on layer 1 fire once the target is on it.
    target.eventFlags = 0;
    target.dataSection = 1;
    PHYSOB_TriggerEvent(lamp, 5, 255, 0, nullptr);
    EXPECT_EQ(Marks(), (std::vector<uint8_t>{3}));
}

// Each process call takes one frame off entry 2's delay of 30, so 29 calls stay silent, the 30th
// fires it and the 31st finds the slot free again.
TEST_F(PhysObTest, ADelayedEventFiresInTheFrameItsDelayRunsOutAndANinthIsLost) {
    kit.objects = {Physical("lamp", 1, PHYSOBKIT_DataBlock(Block(4)), Table())};
    Open();
    Instance* lamp = BornListening(1);
    lamp->anim->sections[0].layers[0].eventFlags = 0xC0;  // only the typed entries
    PHYSOB_TriggerEvent(lamp, 5, 12, 0, nullptr);
    for (int frame = 1; frame < 30; ++frame) {
        lamp->processHandler(lamp, &g_gameTracker);
        ASSERT_TRUE(heard.empty()) << frame;
    }
    lamp->processHandler(lamp, &g_gameTracker);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].mark, 2);
    EXPECT_EQ(PHYSOB_EventValue(heard[0].info), 12);
    heard.clear();
    lamp->processHandler(lamp, &g_gameTracker);
    EXPECT_TRUE(heard.empty());

    // The return value is the slot taken, 0 to 7, and 8 means that all are full. One tick of 30
    // then runs out every delay at once, and the events fire in slot order. The values 0 to 7 show
    // that neither 99 displaced an earlier event.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(PHYSOB_AddPendingEvent(lamp, 2, 30.0f, uint8_t(i)), i);
    EXPECT_EQ(PHYSOB_AddPendingEvent(lamp, 2, 30.0f, 99), 8);
    PHYSOB_TriggerEvent(lamp, 5, 99, 0, nullptr);  // lost as well
    PHYSOB_TickPendingEvents(lamp, 30.0f);
    ASSERT_EQ(heard.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(PHYSOB_EventValue(heard[size_t(i)].info), i);
}

TEST_F(PhysObTest, WithoutTargetTableOrRecordNothingFires) {
    kit.objects = {Physical("lamp", 1, PHYSOBKIT_DataBlock(Block(4)), Table()),
                   Physical("bare", 2, PHYSOBKIT_DataBlock(Block(4)))};
    Open();
    Instance* deaf = Born(Load(1));  // no event target
    PHYSOB_TriggerEvent(deaf, 5, 255, 0, nullptr);
    // Entry 2 would normally be queued for id 5, so an empty slot shows that a missing target
    // stops delayed entries too, not just immediate ones.
    EXPECT_EQ(PHYSOB_Header(deaf)->pending[0].eventIndex, -1);
    Instance* bare = BornListening(2);  // no table
    PHYSOB_TriggerEvent(bare, 5, 255, 0, nullptr);
    EXPECT_TRUE(heard.empty());
    Instance* unknown = Born(BareObject());
    // With no record there are no slots, and the answer is the same 8 as for a full queue. The two
    // calls after it have only to return without touching a record.
    EXPECT_EQ(PHYSOB_AddPendingEvent(unknown, 0, 1.0f, 0), 8);
    PHYSOB_TickPendingEvents(unknown, 1.0f);
    PHYSOB_ClearPendingEvents(unknown);
}

TEST_F(PhysObTest, TheAnimationHandlerMarksTheEndAndReattaches) {
    kit.objects = {Physical("lamp", 1, PHYSOBKIT_DataBlock(Block(4))), Object("post", 2)};
    // Segments 1 and 2 are both used below, so the post needs at least three.
    kit.objects[1].segments = 3;
    Open();
    Instance* lamp = Born(Load(1));
    Instance* post = Born(Load(2));
    PHYSOB_AnimEventCallback(nullptr, 0, 1, 0, 0, lamp);
    EXPECT_NE(PHYSOB_Header(lamp)->flags & kPhysObAnimEnded, 0u);

    INSTANCE_Attach(lamp, post, 1);
    ASSERT_EQ(lamp->parent, post);
    const uint16_t reattach[2] = {21, 2};
    uint32_t info;
    PHYSOB_PackEventInfo(&info, 2, 255, 0);
    // The packed info travels by value and the reattach data by address. Its second halfword, 2,
    // becomes the new parent segment, while the parent stays the same.
    PHYSOB_AnimEventCallback(nullptr, 0, 6, intptr_t(info), reinterpret_cast<intptr_t>(reattach), lamp);
    EXPECT_EQ(lamp->parent, post);
    EXPECT_EQ(lamp->parentSegment, 2);
}

TEST_F(PhysObTest, TheDefaultQueryReadsTheBodysMotion) {
    kit.objects = {Physical("plain", 1, PHYSOBKIT_DataBlock(Block(4)))};
    Open();
    Instance* instance = Born(Load(1));
    EXPECT_EQ(PHYSOB_DefaultQuery(instance, 317), 0u);
    EXPECT_EQ(INSTANCE_QueryWithData(instance, 290, 2), 0u);
    PHYS_CreateGameWorld();
    RigidBody body;
    PHYS_InitBody(&body, g_gameWorld);
    // 0.1 radian a frame is 0.1 x 30 x 180 / pi = 171.9 degrees a second.
    PHYS_SetBodyAngularVel(&body, Vector(0.0f, -0.2f, 0.1f));
    PHYS_SetBodyLinearVel(&body, Vector(3.0f, 4.0f, -7.5f));
    instance->physicsBody = &body;
    // The data picks the axis, 2 for z and 1 for y. Results are cut toward zero, not rounded:
    // 171.9 gives 171 and -343.8 gives -343. Linear speeds are cut too, -7.5 to -7, but are not
    // scaled to seconds.
    EXPECT_EQ(INSTANCE_QueryWithData(instance, 290, 2), 171u);
    EXPECT_EQ(int32_t(INSTANCE_QueryWithData(instance, 290, 1)), -343);
    EXPECT_EQ(INSTANCE_Query(instance, 291), 384u);  // |(0, -0.2, 0.1)| = 0.2236
    EXPECT_EQ(int32_t(INSTANCE_QueryWithData(instance, 288, 2)), -7);
    EXPECT_EQ(INSTANCE_Query(instance, 289), 9u);  // |(3, 4, -7.5)| = 9.01
    EXPECT_EQ(INSTANCE_Query(instance, 317), 1u);
    const Ptr32<Instance>* cell = reinterpret_cast<const Ptr32<Instance>*>(uintptr_t(INSTANCE_Query(instance, 318)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Get(), instance);
    // The body is a local, so the instance must let go of it before the world is destroyed and the
    // body leaves scope. The two queries after that answer without a body.
    instance->physicsBody = nullptr;
    PHYS_DestroyGameWorld();
    EXPECT_EQ(INSTANCE_Query(instance, 103), 100u);
    EXPECT_EQ(INSTANCE_Query(instance, 29), 1u);
}

}  // namespace

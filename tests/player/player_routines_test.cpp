// Small routines of the player's states: the next edge of a markup link.
#include <gtest/gtest.h>

#include <vector>

#include "objects/physical_objects.h"
#include "player/player_object.h"
#include "player/player_routines.h"
#include "tests/player/player_machine_stub.h"
#include "tests/physics/game_physics_kit.h"
#include "tools/objects/physob_kit.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"

namespace {

// Three edges, 0 to 2.
TEST(MarkupNextEdgeTest, OpenLinksEndAndClosedLinksWrap) {
    MarkupLink open{};
    open.edgeCount = 3;
    MarkupLink closed = open;
    closed.flags = kMarkupClosed;
    struct Case {
        const MarkupLink* link;
        int32_t index, direction, next;
    } cases[] = {
        {&open, 0, 1, 1},    {&open, 2, 1, -1},   {&open, 0, -1, -1}, {&open, 1, -1, 0},
        {&closed, 2, 1, 0},  {&closed, 0, -1, 2}, {&closed, 1, 1, 2}, {&open, 1, 0, 1},
        {&closed, 2, 5, 0},  {&open, 2, -3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MARKUP_NextEdge(c.link, c.index, c.direction), c.next)
            << (c.link == &closed ? "closed " : "open ") << c.index << " by " << c.direction;
}

}  // namespace

namespace {

// The flags of a frame from her base and top states, her status word, and
// a pickup in slot 5 unless her hands hold an item.
TEST(ActionFlagsTest, SituationAndPickupFlagsFollowHerStates) {
    PlayerMachineStub stub;
    PlayerData* saved = gPlayer;
    PlayerData& d = stub.object.data;
    gPlayer = &d;
    Instance item{};
    struct Case {
        const char* what;
        int32_t base, pushed;  // pushed -1: none
        uint32_t contact, mask, control;
        bool itemInHand;
        uint32_t situation, events;
    } cases[] = {
        {"rope", 59, -1, 0, 0, 0, false, 0x1, 0},
        {"rope under a pushed state", 59, 101, 0, 0, 0, false, 0x1, 0},
        {"in water", 17, -1, 0x40000, 0, 0, false, 0x20, 0},
        {"status 0x4000000", 33, -1, 0x4000000, 0, 0, false, 0x40, 0},
        {"pickup while moving", 33, -1, 0, 0x20, 0, false, 0, 0x10},
        {"pickup, the move under a pushed state", 33, 70, 0, 0x20, 0, false, 0, 0x10},
        {"pickup while walking", 35, -1, 0, 0x20, 0, false, 0, 0x10},
        {"pickup, the walk under a pushed state", 35, 69, 0, 0x20, 0, false, 0, 0},
        {"pickup in the air", 2, -1, 0, 0x20, 0, false, 0, 0x10},
        {"pickup while walking with a weapon", 29, -1, 0, 0x20, 0, false, 0, 0x10},
        {"pickup on a ledge", 54, -1, 0, 0x20, 0, false, 0, 0},
        {"pickup with an item in hand", 33, -1, 0, 0x20, 0x400, true, 0, 0},
        {"pickup, the hand flag without an item", 33, -1, 0, 0x20, 0x400, false, 0, 0x10},
        {"pickup, an item without the hand flag", 33, -1, 0, 0x20, 0, true, 0, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stub.SetBase(c.base);
        if (c.pushed >= 0) stub.Push(c.pushed);
        d.situationFlags = d.eventFlags = 0;
        d.contactFlags = c.contact;
        d.interactionMask = c.mask;
        d.controlFlags = c.control;
        d.heldSlot = 0;
        d.equipSlots[0][0] = InstanceRef{};
        if (c.itemInHand) INSTANCE_RefSet(&d.equipSlots[0][0], &item);
        PLAYER_UpdateActionFlags();
        EXPECT_EQ(d.situationFlags, c.situation);
        EXPECT_EQ(d.eventFlags, c.events);
    }
    d.equipSlots[0][0] = InstanceRef{};
    gPlayer = saved;
}

}  // namespace

namespace {

uint64_t s_queryOne = 0;
uint64_t AnswerQueryOne(Instance*, uint32_t code) {
    return code == 1 ? s_queryOne : 0;
}

// Only an instance that says it is the player (query 1, bit 0) gets the
// routine; any other gets its own answer back.
TEST(IfPlayerThenTest, TheRoutineRunsOnlyForThePlayer) {
    Instance instance{};
    instance.queryHandler = AnswerQueryOne;
    int calls = 0;
    auto routine = [&](Instance* i, int32_t add) -> int32_t {
        EXPECT_EQ(i, &instance);
        ++calls;
        return 40 + add;
    };
    const struct {
        uint64_t answer, result;
        int calls;
    } cases[] = {{1, 42, 1}, {0x3, 42, 1}, {0, 0, 0}, {0x6, 0x6, 0}};
    for (const auto& c : cases) {
        s_queryOne = c.answer;
        calls = 0;
        EXPECT_EQ(PLAYER_IfPlayerThen(&instance, routine, 2), c.result) << c.answer;
        EXPECT_EQ(calls, c.calls) << c.answer;
    }
}

}  // namespace

namespace {

// The routine runs only for a kind with any of its low 16 bits set.
TEST(ApplyIfKindTest, TheLowHalfOfTheKindDecides) {
    Instance instance{};
    int calls = 0;
    auto routine = [&](Instance* i, float value) -> int32_t {
        EXPECT_EQ(i, &instance);
        ++calls;
        return int32_t(value * 2.0f);
    };
    const struct {
        uint32_t kind;
        uint64_t result;
        int calls;
    } cases[] = {{0x1, 7, 1}, {0x8000, 7, 1}, {0xFFFF0000u, 0, 0}, {0x10000, 0, 0}, {0, 0, 0}, {0x10001, 7, 1}};
    for (const auto& c : cases) {
        calls = 0;
        EXPECT_EQ(PLAYER_ApplyIfKind(c.kind, &instance, 3.5f, routine), c.result) << std::hex << c.kind;
        EXPECT_EQ(calls, c.calls) << std::hex << c.kind;
    }
}

}  // namespace

namespace {

// Slot 3's object tells by its answer to query 4 what working it would be:
// 8 and 9 have flags of their own, anything else the common one. Only while
// she moves on the ground and the interaction is not of kind 3.
uint64_t s_slotAnswer = 0;
Instance s_slotObject{};
uint64_t AnswerQueryFour(Instance*, uint32_t code) {
    return code == 4 ? s_slotAnswer : 0;
}

TEST(ActionFlagsTest, TheObjectOfSlotThreeNamesItsFlag) {
    PlayerMachineStub stub;
    PlayerData* saved = gPlayer;
    PlayerData& d = stub.object.data;
    gPlayer = &d;
    s_slotObject.queryHandler = AnswerQueryFour;
    d.interactionSlots[3].instance = &s_slotObject;
    struct Case {
        const char* what;
        int32_t base, pushed;
        uint32_t mask;
        int32_t kind;
        uint64_t answer;
        uint32_t events;
    } cases[] = {
        {"answer 8", 33, -1, 0x8, 0, 8, 0x8},
        {"answer 9", 33, -1, 0x8, 0, 9, 0x8000000},
        {"any other answer", 33, -1, 0x8, 0, 5, 0x4},
        {"walking", 35, -1, 0x8, 0, 8, 0x8},
        {"the move under a pushed state", 33, 70, 0x8, 0, 8, 0x8},
        {"the walk under a pushed state", 35, 70, 0x8, 0, 8, 0},
        {"in the air", 2, -1, 0x8, 0, 8, 0},
        {"an interaction of kind 3", 33, -1, 0x8, 3, 8, 0},
        {"slot 3 empty", 33, -1, 0x0, 0, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stub.SetBase(c.base);
        if (c.pushed >= 0) stub.Push(c.pushed);
        d.situationFlags = d.eventFlags = 0;
        d.contactFlags = 0;
        d.interactionMask = c.mask;
        d.interactionKind = c.kind;
        s_slotAnswer = c.answer;
        PLAYER_UpdateActionFlags();
        EXPECT_EQ(d.eventFlags, c.events);
    }
    gPlayer = saved;
}

}  // namespace

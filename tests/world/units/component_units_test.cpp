// The component chain: a master-system object's chain of component units
// requested ahead of the player, joined at their portals, the visited stack
// with its trimming and bound, stepping back and forth, the saved record,
// and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/util/little_endian.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/units/chain_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/enter_units.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace instancetest;
using namespace chaintest;

using ComponentChainTest = ChainTest;

// The chain starts with its first two components: the first takes the
// player, the second is joined at the first one's exit; each enables only
// its listed groups and keeps its listed intros from being born.
TEST_F(ComponentChainTest, TheFirstComponentsAreJoinedAndTakeThePlayer) {
    Start();
    EXPECT_EQ(g_enterUnitRoutine, COMPONENT_EnterUnit);
    EXPECT_EQ(g_unitRequestRoutine, COMPONENT_FindUnit);
    EXPECT_NE(STREAM_FindUnit(kStartUnit)->flags & UNITFLAG_KEEP, 0);
    EXPECT_EQ(master->intro, nullptr);
    ASSERT_NE(Named("comp_a"), nullptr);
    ASSERT_NE(Named("comp_b"), nullptr);
    EXPECT_EQ(Named("comp_c"), nullptr);
    EXPECT_EQ(Stack(), (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(player->unitId, 1);
    EXPECT_EQ(player->position.x, 30.0f);

    const StreamPortal& exit = PortalOf("comp_a", 1);
    const StreamPortal& entry = PortalOf("comp_b", 0);
    EXPECT_STREQ(exit.name, "comp_b");
    EXPECT_EQ(exit.destUnitId, 2);
    EXPECT_EQ(exit.remoteSignalId, 1);
    EXPECT_STREQ(entry.name, "comp_a");
    EXPECT_EQ(entry.destUnitId, 1);
    EXPECT_EQ(entry.remoteSignalId, 2);
    EXPECT_NE(SIGNAL_Find(Named("comp_a")->data, 2)->flags & kSignalLinked, 0);
    EXPECT_NE(SIGNAL_Find(Named("comp_b")->data, 1)->flags & kSignalLinked, 0);

    const UnitGeometry* geometry = Named("comp_b")->data->geometry;
    EXPECT_EQ(geometry->groups[0].flags & 3u, 0u);  // key 5 listed
    EXPECT_EQ(geometry->groups[1].flags & 3u, 3u);
    const StreamUnitData* data = Named("comp_b")->data;
    EXPECT_EQ(data->intros[0].flags & kIntroBorn, 0u);
    EXPECT_NE(data->intros[1].flags & kIntroBorn, 0u);  // intro 21 listed

    // Once processed, the player stands at the first component's checkpoint.
    MASTERSYSTEM_Process(master, &g_gameTracker);
    EXPECT_EQ(player->position.x, 10.0f);
    EXPECT_TRUE(COMPONENT_IsCurrentSequence("FIRST"));
}

// Walking on loads the next component; stepping back and forward again does
// not advance the chain a second time; without preloading no more than two
// components wait ahead of the player.
TEST_F(ComponentChainTest, SteppingBackAndForthAdvancesOnce) {
    Start();
    MASTERSYSTEM_Process(master, &g_gameTracker);
    Walk(2);
    EXPECT_EQ(Stack(), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(COMPONENT_GetChain()->playerIndex, 1);
    ASSERT_NE(Named("comp_c"), nullptr);
    EXPECT_EQ(Named("comp_d"), nullptr);
    EXPECT_STREQ(PortalOf("comp_b", 1).name, "comp_c");

    Walk(1);
    EXPECT_EQ(COMPONENT_GetChain()->playerIndex, 0);
    EXPECT_TRUE(COMPONENT_GetChain()->steppedBack);
    Walk(2);
    EXPECT_EQ(Stack(), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(COMPONENT_GetChain()->position, 3);
    EXPECT_EQ(COMPONENT_GetChain()->playerIndex, 1);
    EXPECT_EQ(Named("comp_d"), nullptr);

    Walk(3);
    EXPECT_EQ(Stack(), (std::vector<int16_t>{0, 1, 2, 3}));
    EXPECT_NE(Named("comp_d"), nullptr);
    EXPECT_TRUE(COMPONENT_IsCurrentComponent("Comp_D"));
}

// Past twelve entries the stack drops its first eight; the player's index
// follows its component. Past sixteen a push is refused.
TEST_F(ComponentChainTest, TheVisitedStackIsTrimmedAndBounded) {
    Start();
    ComponentChain* c = COMPONENT_GetChain();
    c->stackSize = 13;
    for (int32_t i = 0; i < 13; ++i) c->stack[i] = int16_t(i % 4);
    c->playerIndex = 10;
    c->requestedUpTo = 13;
    const int16_t playersComponent = c->stack[10];
    COMPONENT_Advance();
    EXPECT_EQ(Stack(), (std::vector<int16_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(c->playerIndex, 2);
    EXPECT_EQ(c->stack[c->playerIndex], playersComponent);
    EXPECT_EQ(c->requestedUpTo, 5);

    c->stackSize = kComponentStackSize;
    testing::internal::CaptureStderr();
    COMPONENT_PushNext();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->stackSize, kComponentStackSize);
    EXPECT_NE(warning.find("is not kept"), std::string::npos) << warning;
}

// A unit that is not a component unit, loaded or loading, is left as it
// is; a component unit waiting aside is joined.
TEST_F(ComponentChainTest, RequestingAUnitThatIsNotAComponentChangesNothing) {
    Start();
    StreamUnit* start = STREAM_FindUnit(kStartUnit);
    start->flags &= uint16_t(~UNITFLAG_KEEP);
    const uint16_t flags = start->flags;
    const int16_t key[] = {5};
    EXPECT_EQ(COMPONENT_Request("start", 2, key, 1, nullptr, 0, 0), nullptr);
    EXPECT_EQ(start->flags, flags);
    EXPECT_STREQ(PortalOf("comp_b", 1).name, "comp_exit1");
    const StreamUnitData* data = start->data;
    EXPECT_EQ(data->geometry->portalCount, 0);

    StreamUnit* c = COMPONENT_Preload("comp_c", 77, key, 1, nullptr, 0);
    ASSERT_NE(c, nullptr);
    c->flags |= UNITFLAG_KEEP;
    PumpUntilIdle();
    EXPECT_EQ(COMPONENT_Preload("comp_c", 77, key, 1, nullptr, 0), nullptr);  // not twice
    EXPECT_EQ(COMPONENT_Request("comp_c", 2, key, 1, nullptr, 0, 0), nullptr);
    EXPECT_EQ(c->flags & UNITFLAG_KEEP, 0);
    EXPECT_STREQ(PortalOf("comp_b", 1).name, "comp_c");
}

// With every slot taken a request or a preload is refused; it never takes
// the last slot from the unit in it.
TEST_F(ComponentChainTest, WithoutAFreeSlotRequestsAreRefused) {
    Start();
    const std::vector<StreamUnit*> taken = TakeFreeSlots();
    StreamUnit* last = &g_streamUnits[kStreamUnitCount - 1];
    const std::string lastName = last->name;
    testing::internal::CaptureStderr();
    EXPECT_EQ(COMPONENT_Request("comp_c", 0, nullptr, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(COMPONENT_Preload("comp_d", 0, nullptr, 0, nullptr, 0), nullptr);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("no free unit slot for comp_c"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("no free unit slot for comp_d"), std::string::npos) << warnings;
    EXPECT_EQ(last->name, lastName);
    GiveBackSlots(taken);
}

// The chain answers its place as a 62-byte record and takes it back.
TEST_F(ComponentChainTest, TheSavedRecordTakesTheChainBack) {
    Start();
    MASTERSYSTEM_Process(master, &g_gameTracker);
    Walk(2);
    EXPECT_EQ(INSTANCE_Query(master, kQueryKind), 0x80000000u);
    EXPECT_EQ(INSTANCE_Query(master, kQueryWantsRecord), 1u);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(MSG_Query<kQuerySavedData>(master));
    uint32_t size;
    memcpy(&size, block, 4);
    ASSERT_EQ(size, kChainRecordSize);
    std::vector<uint8_t> record(block + 16, block + 16 + size);
    EXPECT_EQ(LE_GetS16(record.data(), 26), 1);  // the player's index
    EXPECT_EQ(LE_GetS16(record.data(), 60), 3);  // the stack size

    ComponentChain* c = COMPONENT_GetChain();
    c->stackSize = 1;
    c->playerIndex = 0;
    c->position = 0;
    const auto post = [&](std::vector<uint8_t> bytes) {
        void* copy = MSG_Alloc(uint32_t(bytes.size()));
        memcpy(copy, bytes.data(), bytes.size());
        MSG_Post<kMsgRestoreState>(master, MSG_PushSavedData(int32_t(bytes.size()), copy));
    };
    post(record);
    EXPECT_EQ(Stack(), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(c->playerIndex, 1);
    EXPECT_EQ(c->position, 3);
    EXPECT_EQ(c->requestedUpTo, 3);
    EXPECT_STREQ(c->firstName, "comp_b");

    // A record that names no place in this chain is not taken (the chain
    // has four components and one sequence).
    struct Bad {
        const char* what;
        uint32_t at;
        int16_t value;
    };
    const Bad bads[] = {
        {"stack size", 60, 17},       {"current component", 22, 30000}, {"current component below none", 22, -2},
        {"current component", 22, 4}, {"stacked component", 30, 4},     {"sequence", 0, 1},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        std::vector<uint8_t> bad = record;
        LE_Put16(bad.data(), b.at, uint32_t(b.value));
        testing::internal::CaptureStderr();
        post(bad);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not taken"), std::string::npos);
        EXPECT_EQ(c->currentComponent, LE_GetS16(record.data(), 22));
        EXPECT_EQ(c->stackSize, 3);
    }
    record.resize(40);
    post(record);
    EXPECT_EQ(c->stackSize, 3);

    // Its removal puts the normal routines back.
    INSTANCE_Remove(master, 0, 1);
    master = nullptr;
    EXPECT_EQ(g_enterUnitRoutine, STREAM_EnterUnit);
    EXPECT_EQ(g_unitRequestRoutine, STREAM_LoadUnit);
    EXPECT_FALSE(COMPONENT_IsCurrentComponent("comp_b"));
}

TEST_F(ComponentChainTest, DamagedChainDataEndsWithAMessageNamingTheObject) {
    struct Case {
        const char* what;
        std::function<void(ChainDesc*)> change;
        const char* message;
    };
    const Case cases[] = {
        {"unknown component", [](ChainDesc* c) { c->sequences[0].components.push_back(9); },
         "Bad data in object mastersystem: component sequence list names no component"},
        {"empty sequence", [](ChainDesc* c) { c->sequences.push_back({"empty", -1, {}}); },
         "Bad data in object mastersystem: component sequence is empty"},
        {"first sequence", [](ChainDesc* c) { c->firstSequence = 3; },
         "Bad data in object mastersystem: component chain has no first sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(&chain);
        EXPECT_EXIT(Start(), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
        chain = Chain();
    }
}

}  // namespace

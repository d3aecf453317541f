// The heroine's machine with the registered classes: a pass-through state
// pushed over the ledge hang leaves everything to it, the lines that tell
// each change name the class, and a state that changes state in its own
// handler keeps its fields until a change would reuse its block, which is
// refused while the handler runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/player_state_registry.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;
using Log = std::vector<std::string>;

constexpr uint32_t kPlain = 0x123456;  // no handler acts on it

bool Has(const Log& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST_F(PlayerTest, APassThroughStateOverTheLedgeHangLeavesEverythingToIt) {
    Birth();
    PLAYER_RegisterGlobalStates();
    Base(54);
    testing::internal::CaptureStderr();
    machine->PushState(object, g_playerStatePassThroughAId, 9);
    std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("Player state: push 70 (PlayerStatePassThroughA) over 54\n"), std::string::npos) << lines;
    EXPECT_EQ(machine->TopIndex(), 70);
    EXPECT_EQ(machine->BaseIndex(), 54);
    EXPECT_EQ(object->top->local->index, 54);
    EXPECT_TRUE(Take().empty()) << "the pushed state's Enter reaches nothing below";

    g_onMessage = [](MachineState*, StateMessage* m) -> StateMessage* { return m->code == kPlain ? nullptr : m; };
    MSG_QueueAdd(&object->pending, kPlain, 4, 0);
    machine->Step();
    const Log log = Take();
    EXPECT_TRUE(Has(log, "54 sees 0x123456")) << testing::PrintToString(log);
    EXPECT_TRUE(Has(log, "process 54")) << testing::PrintToString(log);
    EXPECT_EQ(machine->TopIndex(), 70);

    testing::internal::CaptureStderr();
    machine->PopStates(object, 0, nullptr);
    lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("Player state: pop 70\n"), std::string::npos) << lines;
    EXPECT_EQ(machine->TopIndex(), 54);
    EXPECT_TRUE(Take().empty()) << "popping the pass-through leaves the base alone";
}

TEST_F(PlayerTest, TheStateLineNamesTheNewClass) {
    Birth();
    Base(33);
    struct Case {
        int32_t to;
        const char* line;
    } cases[] = {
        {35, "Player state: 33 -> 35 (PlayerStateGroundWalkA) at ("},
        {63, "Player state: 35 -> 63 (PlayerStateNull) at ("},
        {0, "Player state: 63 -> 0 (PlayerStateFirstPersonView) at ("},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        PLAYER_SetState(machine, c.to, 0);
        const std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    }
}

// Three local blocks: a handler may change state twice and still write its
// own fields; a third change would build in its block and is refused with
// a warning. Once the handler has returned, the next change reuses the
// block and destroys the state in it.
TEST_F(PlayerTest, AStateThatChangesStateInItsHandlerKeepsItsFieldsAndItsBlock) {
    Birth();
    Base(1);
    LoggingState* first = static_cast<LoggingState*>(object->top);
    std::string warnings;
    int32_t baseAfterThird = -2;
    g_onMessage = [&](MachineState* self, StateMessage* m) -> StateMessage* {
        if (m->code != kPlain || self != first) return m;
        PLAYER_SetState(machine, 2, 0);
        first->marker = 11;
        PLAYER_SetState(machine, 3, 0);
        first->marker += 11;
        testing::internal::CaptureStderr();
        PLAYER_SetState(machine, 4, 0);
        warnings = testing::internal::GetCapturedStderr();
        baseAfterThird = machine->BaseIndex();
        first->marker += 11;
        return nullptr;
    };
    MSG_QueueAdd(&object->pending, kPlain, 0, 0);
    machine->Step();
    EXPECT_NE(warnings.find("local state 4 refused"), std::string::npos) << warnings;
    EXPECT_EQ(baseAfterThird, 3);
    EXPECT_EQ(machine->BaseIndex(), 3);
    Log log = Take();
    EXPECT_FALSE(Has(log, "destroy 1")) << testing::PrintToString(log);
    EXPECT_FALSE(Has(log, "enter 4 0"));
    EXPECT_EQ(first->marker, 33);
    EXPECT_EQ(first->index, 1);

    g_onMessage = nullptr;
    PLAYER_SetState(machine, 4, 0);
    log = Take();
    EXPECT_TRUE(Has(log, "destroy 1")) << testing::PrintToString(log);
    EXPECT_TRUE(Has(log, "enter 4 0"));
    EXPECT_EQ(static_cast<void*>(object->top), static_cast<void*>(first)) << "the freed block is reused";
}

// The same refusal down a chain of Enters: each entered state changes state
// again from its Enter, and the change that would land in the block of the
// state whose handler began the chain is refused.
TEST_F(PlayerTest, AChainOfChangesFromEntersStopsAtTheRunningHandlersBlock) {
    Birth();
    Base(1);
    MachineState* first = object->top;
    // 2's Enter changes to 3, 3's Enter to 4.
    class ChainState : public LoggingState {
    public:
        using LoggingState::LoggingState;
        void Enter(StateContext* c, const StateMessage& m) override {
            LoggingState::Enter(c, m);
            if (index == 2 || index == 3) PLAYER_SetState(g_playerStateMachine, index + 1, 0);
        }
    };
    for (int32_t n : {2, 3, 4})
        machine->localFactoryTable[n] = [](void* block, uintptr_t data) -> MachineState* {
            return block ? new (block) ChainState(PLAYER_FactoryOwner(), data) : nullptr;
        };
    std::string warnings;
    g_onMessage = [&](MachineState* self, StateMessage* m) -> StateMessage* {
        if (m->code != kPlain || self != first) return m;
        testing::internal::CaptureStderr();
        PLAYER_SetState(machine, 2, 0);
        warnings = testing::internal::GetCapturedStderr();
        return nullptr;
    };
    MSG_QueueAdd(&object->pending, kPlain, 0, 0);
    machine->Step();
    const Log log = Take();
    EXPECT_NE(warnings.find("local state 4 refused"), std::string::npos) << warnings;
    EXPECT_TRUE(Has(log, "enter 3 0")) << testing::PrintToString(log);
    EXPECT_FALSE(Has(log, "destroy 1")) << testing::PrintToString(log);
    EXPECT_EQ(machine->BaseIndex(), 3);
}

}  // namespace

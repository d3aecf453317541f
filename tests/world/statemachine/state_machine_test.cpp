// The base of the player's state machine: the order of exits and entries,
// the purges of the pending queue between them, the block reuse that keeps
// a left state readable, the history and the limit of the pushed stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/pc/fatal_error.h"
#include "player/player_object.h"
#include "player/blend/interpo_blend.h"
#include "player/blend/state_pair_table.h"
#include "world/statemachine/state_machine.h"

namespace {

std::vector<std::string> g_log;

std::string Queued(StateContext* context) {
    int n = 0;
    for (StateMessageNode* node = context->pending.head->next; node != context->pending.tail; node = node->next) ++n;
    return std::to_string(n);
}

// Logs its Enter and Exit with their data and the messages still pending;
// every Exit queues one plain message (a purge must take it).
class LogState : public MachineState {
public:
    explicit LogState(const char* n, uintptr_t d) : name(n), built(d) {}
    ~LogState() override { g_log.push_back(std::string("destroy ") + name); }
    void Enter(StateContext* context, const StateMessage& m) override {
        g_log.push_back(std::string("enter ") + name + " " + std::to_string(m.data) + " q" + Queued(context));
        EXPECT_EQ(m.code, kStateEnterCode);
    }
    void Exit(StateContext* context, const StateMessage& m) override {
        g_log.push_back(std::string("exit ") + name + " " + std::to_string(m.data) + " q" + Queued(context));
        EXPECT_EQ(m.code, kStateExitCode);
        MSG_QueueAdd(&context->pending, 0x5, 0, 0);
    }
    const char* name;
    uintptr_t built;
};

// A local state whose Enter changes the state again.
class BouncingState : public LogState {
public:
    using LogState::LogState;
    void Enter(StateContext* context, const StateMessage& m) override {
        LogState::Enter(context, m);
        context->machine->SetState(context, 1, 77);
    }
};

// A blend graph of two preferred records without animation: set 15 (the
// fall, local state 2) and set 19 (the slide, local state 3). The set the
// controller ends on tells which states it was told about.
struct TwoSetGraph {
    TwoSetGraph() {
        for (int i = 0; i < 2; ++i) {
            BlendRecord& r = records[i].head;
            r = BlendRecord{};
            r.set = i == 0 ? 15 : 19;
            r.animation = -1;
            r.flags = kBlendPreferred;
            records[i].end = 0;
            addresses[i] = &r;
        }
    }
    struct Record {
        BlendRecord head;
        uint32_t end;  // the transition list: empty
    } records[2];
    Ptr32<BlendRecord> addresses[2];
};

template <class T, const char* Name>
MachineState* Make(void* block, uintptr_t data) {
    return block ? new (block) T(Name, data) : nullptr;
}

constexpr char kL0[] = "L0", kL1[] = "L1", kL2[] = "L2", kL3[] = "L3";
constexpr char kP64[] = "P64", kP65[] = "P65", kP66[] = "P66";
const StateFactory kLocal[] = {Make<LogState, kL0>, Make<LogState, kL1>, Make<LogState, kL2>,
                               Make<BouncingState, kL3>};
// Pushed number 67 has no class.
const StateFactory kPushed[] = {Make<LogState, kP64>, Make<LogState, kP65>, Make<LogState, kP66>, nullptr};

class TestMachine : public StateMachine {
public:
    StateMessage* HandleMessage(StateMessage* message) override { return message; }
};

class StateMachineTest : public testing::Test {
public:
    StateMachineTest() {
        g_log.clear();
        PLAYER_InitStatePairTable();
        // The blend controller the machine tells lives in the player's
        // record.
        record.blend = &blend;
        gPlayer = &record;
        machine.Init(sizeof(BouncingState), kLocal, sizeof(LogState), 4, kPushed);
        context = StateContext{};
        MSG_CreateQueue(&context.pending);
        MSG_CreateQueue(&context.deferred);
        machine.context = &context;
        machine.Start(&context, 0);
    }
    ~StateMachineTest() override {
        gPlayer = nullptr;
        if (context.top) machine.Stop(&context);
        MSG_DestroyQueue(&context.pending);
        MSG_DestroyQueue(&context.deferred);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }

    TwoSetGraph graph;
    InterpoBlend blend{nullptr, graph.addresses, 2};
    PlayerData record{};
    TestMachine machine;
    StateContext context;
};

using Log = std::vector<std::string>;

TEST_F(StateMachineTest, SettingALocalStateLeavesThePushedStatesTopDownWithPurgesBeforeTheLocalExitAndTheEnter) {
    EXPECT_EQ(Take(), Log({"enter L0 0 q0"}));
    EXPECT_EQ(machine.GetHistory(0), -1);  // the start is not history
    machine.PushState(&context, 64, 1);
    machine.PushState(&context, 65, 2);
    machine.PushState(&context, 66, 3);
    EXPECT_EQ(context.top->local, context.top->below->below->below);
    Take();
    MSG_QueueAdd(&context.pending, 0x10000001, 9, 0);  // a top nibble survives purges
    MSG_QueueAdd(&context.pending, 0x1000000, 9, 0);
    EXPECT_FALSE(machine.SetState(&context, 2, 42));
    // The pushed exits each leave a message; the purge before the local exit
    // takes those three and the hit, the one before the enter takes the
    // local exit's; the message with a top nibble stays throughout.
    EXPECT_EQ(Take(), Log({"exit P66 42 q2", "exit P65 42 q3", "exit P64 42 q4", "exit L0 42 q1", "enter L2 42 q1"}));
    EXPECT_EQ(context.top->index, 2);
    EXPECT_EQ(context.top->below, nullptr);
    EXPECT_EQ(context.lastLeft->index, 0);
    EXPECT_EQ(static_cast<LogState*>(context.lastLeft)->name, std::string("L0"));  // still readable
    EXPECT_EQ(static_cast<LogState*>(context.top)->built, 42u);
    // The blend controller was told of the new local state and started its
    // set.
    EXPECT_EQ(blend.currentSet, 15);
    EXPECT_EQ(blend.current, &graph.records[0].head);
    const StateMessage* kept = MSG_QueuePop(&context.pending);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->code, 0x10000001u);
}

TEST_F(StateMachineTest, ALeftStateIsDestroyedOnlyWhenItsBlockComesRoundAgain) {
    machine.SetState(&context, 1, 0);
    machine.SetState(&context, 1, 0);  // the same class again, in another block
    EXPECT_EQ(machine.GetHistory(0), 1);
    EXPECT_EQ(machine.GetHistory(1), 1);
    Log log = Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "destroy L0"), 0);
    machine.SetState(&context, 2, 0);  // the block of L0 is reused: three local blocks
    log = Take();
    EXPECT_EQ(log, Log({"exit L1 0 q0", "destroy L0", "enter L2 0 q0"}));
    machine.SetState(&context, 0, 0);
    EXPECT_EQ(machine.GetHistory(0), 0);
    EXPECT_EQ(machine.GetHistory(1), 2);
    EXPECT_EQ(machine.GetHistory(2), 1);
    EXPECT_EQ(machine.GetHistory(3), 1);
    EXPECT_EQ(machine.GetHistory(4), -1);
}

TEST_F(StateMachineTest, ASetStateInsideAnEnterCompletesFirstAndAloneTellsTheBlendController) {
    Take();
    machine.processing = 1;
    EXPECT_TRUE(machine.SetState(&context, 3, 5));
    EXPECT_EQ(Take(), Log({"exit L0 5 q0", "enter L3 5 q0", "exit L3 77 q0", "enter L1 77 q0"}));
    EXPECT_EQ(context.top->index, 1);
    // Told of state 1 alone (no set): told of state 3 as well, it would hold
    // the slide's set.
    EXPECT_EQ(blend.currentSet, 0);
    EXPECT_EQ(blend.current, nullptr);
    EXPECT_EQ(machine.changed, 1);
    EXPECT_EQ(machine.enteringIndex, -1);
    EXPECT_EQ(machine.GetHistory(0), 1);
    EXPECT_EQ(machine.GetHistory(1), 3);
}

TEST_F(StateMachineTest, PopsTakeOneStateOrEveryStateDownToTheOneNamed) {
    machine.PushState(&context, 64, 0);
    MachineState* lowest = context.top;
    machine.PushState(&context, 65, 0);
    machine.PushState(&context, 66, 0);
    Take();
    machine.PopStates(&context, 8, nullptr);
    EXPECT_EQ(Take(), Log({"exit P66 8 q0"}));
    EXPECT_EQ(context.top->index, 65);
    EXPECT_EQ(context.top->above, nullptr);
    EXPECT_EQ(context.lastPopped->index, 66);
    machine.PopStates(&context, 9, lowest);
    EXPECT_EQ(Take(), Log({"exit P65 9 q1", "exit P64 9 q2"}));
    EXPECT_EQ(context.top->index, 0);
    machine.PopStates(&context, 9, nullptr);  // the local state is not popped
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(context.top->index, 0);
}

TEST_F(StateMachineTest, ReplacingAPushedStateHandsTheSameDataToItsExitAndTheEnter) {
    Take();
    machine.ReplacePushedState(&context, 64, 3);  // nothing pushed: only pushes
    machine.ReplacePushedState(&context, 65, 4);
    EXPECT_EQ(Take(), Log({"enter P64 3 q0", "exit P64 4 q0", "enter P65 4 q0"}));
    EXPECT_EQ(context.top->below->index, 0);
}

TEST_F(StateMachineTest, MessagesNotConsumedFallThroughToTheLocalState) {
    machine.PushState(&context, 64, 0);
    StateMessage m{0x1234, 0};
    EXPECT_EQ(context.top->HandleMessage(&context, &m), &m);
}

TEST_F(StateMachineTest, StopLeavesEveryStateAndDetaches) {
    machine.PushState(&context, 64, 0);
    Take();
    machine.Stop(&context);
    EXPECT_EQ(Take(), Log({"exit P64 0 q0", "exit L0 0 q1"}));
    EXPECT_EQ(context.top, nullptr);
    EXPECT_EQ(context.machine, nullptr);
    EXPECT_EQ(machine.context, nullptr);
    EXPECT_EQ(machine.returnState, -1);
    EXPECT_EQ(MSG_QueuePop(&context.pending), nullptr);  // the exits' messages were purged
}

// A push beyond the pushed blocks is refused with a warning and leaves the
// stack as it was; a pushed number without a class likewise.
TEST_F(StateMachineTest, APushBeyondThePushedBlocksIsRefused) {
    for (int i = 0; i < 5; ++i) machine.PushState(&context, 64 + (i % 3), 0);  // maxPushed + 1 fit
    MachineState* top = context.top;
    Take();
    testing::internal::CaptureStderr();
    machine.PushState(&context, 64, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pushed state 64 refused"), std::string::npos);
    EXPECT_EQ(context.top, top);
    EXPECT_TRUE(Take().empty()) << "nothing entered";
    machine.PopStates(&context, 0, nullptr);
    testing::internal::CaptureStderr();
    machine.PushState(&context, 67, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("it has no class"), std::string::npos);
    EXPECT_EQ(context.top->index, 64);
}

}  // namespace

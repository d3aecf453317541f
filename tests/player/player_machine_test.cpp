// The heroine's state machine on her own object: the once-a-frame drain of
// her messages, the deferred local-state request, what a change of state
// keeps of the queue, the left state kept readable, the limit of pushed
// states, and the routing of the messages posted to her.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/blend/interpo_blend.h"
#include "player/player_object.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "tests/player/player_test_kit.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

namespace {

using namespace playertest;
using Log = std::vector<std::string>;

constexpr uint32_t kPlain = 0x123456;  // no handler acts on it
constexpr uint32_t kTimerExpiry = 0x100015;
constexpr uint32_t kPress = 0x80000055;
constexpr uint32_t kRequestLocal = 0x40091;

// A request stored by a state while the queue drains is applied once, after
// every message, and the last one stored wins; one equal to the base does
// nothing; one left from before the step is forgotten; a change made at
// once cancels a request.
TEST_F(PlayerTest, TheDeferredRequestIsAppliedOnceAfterTheDrain) {
    Birth();
    Base(1);
    struct Case {
        const char* what;
        std::vector<int32_t> requests;  // stored, one per message, in order
        int32_t before;                 // stored before the step
        bool setAtOnce;                 // PLAYER_SetState(5) after the requests
        int32_t base;                   // after the step
    } cases[] = {
        {"one", {2}, -1, false, 2},
        {"last wins", {2, 3}, -1, false, 3},
        {"equal to the base", {1}, -1, false, 1},
        {"stale", {}, 4, false, 1},
        {"cancelled", {2}, -1, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Base(1);
        size_t next = 0;
        g_onMessage = [&](MachineState*, StateMessage* m) -> StateMessage* {
            if (m->code != kPlain) return m;
            if (next < c.requests.size()) gPlayerDeferredState = c.requests[next++];
            if (next == c.requests.size() && c.setAtOnce) PLAYER_SetState(machine, 5, 0);
            return nullptr;
        };
        for (size_t i = 0; i < std::max<size_t>(c.requests.size(), 1); ++i) MSG_QueueAdd(&object->pending, kPlain, 0, 0);
        gPlayerDeferredState = c.before;
        machine->Step();
        EXPECT_EQ(machine->BaseIndex(), c.base);
        EXPECT_EQ(gPlayerDeferredState, -1);
        const Log log = Take();
        EXPECT_EQ(std::count(log.begin(), log.end(), "exit 1 0"), c.base == 1 ? 0 : 1) << "one change at most";
    }
}

// The drain takes the messages present when it begins. What a handler adds
// meanwhile waits for the next step: a request routed to the message queue
// (0x40091) and a press put back come first then, ahead of the next-frame
// queue; a message posted to her in the default route comes after them.
TEST_F(PlayerTest, TheDrainTakesOnlyWhatWasThereWhenItBegan) {
    Birth();
    Base(1);
    bool posted = false;
    g_onMessage = [&](MachineState*, StateMessage* m) -> StateMessage* {
        if (m->code == kPlain && !posted) {
            posted = true;
            PLAYER_Post(0x777, 0);             // the next-frame queue
            PLAYER_Post<kMsgRequestLocal>(1);  // the queue being drained
            MSG_QueueAdd(&object->pending, kPress, 0, 0);  // a press put back
        }
        return nullptr;
    };
    MSG_QueueAdd(&object->pending, kPlain, 0, 0);
    machine->Step();
    EXPECT_EQ(Take(), Log({"1 sees 0x123456", "process 1"}));
    EXPECT_EQ(Codes(object->pending), (std::vector<uint32_t>{kRequestLocal, kPress, 0x777}));
    machine->Step();
    EXPECT_EQ(Take(), Log({"1 sees 0x40091", "1 sees 0x80000055", "1 sees 0x777", "process 1"}));
}

// A change of state while the queue drains drops the queued messages whose
// code has no top nibble (a timer's expiry, a contact) but hands a queued
// press to the new state.
TEST_F(PlayerTest, APressOutlivesAChangeOfStateATimerExpiryDoesNot) {
    Birth();
    Base(1);
    g_onMessage = [&](MachineState* s, StateMessage* m) -> StateMessage* {
        if (m->code == kPlain && s->index == 1) PLAYER_SetState(machine, 2, 0);
        return nullptr;
    };
    for (uint32_t code : {kPlain, kTimerExpiry, kPress, 0x4010405u}) MSG_QueueAdd(&object->pending, code, 0, 0);
    machine->Step();
    EXPECT_EQ(Take(), Log({"1 sees 0x123456", "exit 1 0", "enter 2 0", "2 sees 0x80000055", "process 2"}));
    EXPECT_EQ(machine->changed, 1);
}

// The base that a change left stays constructed, and readable, through the
// next change; the one after reuses its block.
TEST_F(PlayerTest, TheLeftBaseIsReadableThroughTheNextChange) {
    Birth();
    Base(1, 11);
    LoggingState* first = static_cast<LoggingState*>(object->top);
    PLAYER_SetState(machine, 2, 0);
    EXPECT_EQ(object->lastLeft, first);
    PLAYER_SetState(machine, 3, 0);
    EXPECT_EQ(first->marker, 0x5A5A);
    EXPECT_EQ(first->built, 11u);
    EXPECT_EQ(first->index, 1);
    Log log = Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "destroy 1"), 0);
    PLAYER_SetState(machine, 4, 0);
    log = Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "destroy 1"), 1);
    EXPECT_EQ(machine->GetHistory(0), 4);
    EXPECT_EQ(machine->GetHistory(1), 3);
}

// Five global states can be pushed; a sixth is refused with a warning and
// the stack stays as it was.
TEST_F(PlayerTest, ASixthPushedStateIsRefused) {
    Birth();
    Base(1);
    for (int32_t id = 64; id < 69; ++id) machine->PushState(object, id, 0);
    EXPECT_EQ(machine->TopIndex(), 68);
    Take();
    testing::internal::CaptureStderr();
    machine->PushState(object, 69, 0);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("pushed state 69 refused"), std::string::npos) << warnings;
    EXPECT_EQ(machine->TopIndex(), 68);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(machine->BaseIndex(), 1);
}

// Where a message posted to her goes, by its code and the state on top: at
// once to the states, into the queue being drained, into the next-frame
// queue, or nowhere. The level-script states (10, 11) take most messages at
// once.
TEST_F(PlayerTest, MessagesAreRoutedByCodeAndTheStateOnTop) {
    Birth();
    enum Route { kAtOnce, kDrain, kNextFrame, kNowhere };
    struct Case {
        uint32_t code;
        int32_t top;
        uint32_t moveFlags;
        Route route;
    } cases[] = {
        {kPlain, 33, 0, kNextFrame},        {kPlain, 10, 0, kAtOnce},
        {kPlain, 11, 0, kAtOnce},           {0x100011, 10, 0, kNextFrame},
        {0x40040, 33, 0, kNextFrame},       {kRequestLocal, 33, 0, kDrain},
        {kRequestLocal, 10, 0, kDrain},     {0x4010402, 33, 0, kAtOnce},
        {0x40017, 33, 0, kAtOnce},          {0x800024, 10, 0, kNowhere},
        {0x4000001, 33, 0x8, kAtOnce},      {0x4000001, 33, 0, kNowhere},
        {0x200004, 33, 0, kNowhere},        {0x200001, 33, 0x2000, kNowhere},
    };
    g_onMessage = [](MachineState*, StateMessage*) -> StateMessage* { return nullptr; };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.code) + " over " + std::to_string(c.top));
        Base(c.top);
        MSG_QueueClear(&object->pending);
        MSG_QueueClear(&object->deferred);
        gPlayerMoveFlags = c.moveFlags;
        PLAYER_Message(player, c.code, 0);
        const bool seen = !Take().empty();
        EXPECT_EQ(seen, c.route == kAtOnce);
        EXPECT_EQ(Codes(object->pending), c.route == kDrain ? std::vector<uint32_t>{c.code} : std::vector<uint32_t>{});
        EXPECT_EQ(Codes(object->deferred),
                  c.route == kNextFrame ? std::vector<uint32_t>{c.code} : std::vector<uint32_t>{});
    }
}

// Plain ground (0x4010008) reaches no state unless the move flags ask for
// it; the blend controller sees every dispatched message (the landed event
// leaves its bit in the controller's word).
TEST_F(PlayerTest, PlainGroundReachesTheBlendControllerEvenWhenNoStateSeesIt) {
    Birth();
    Base(1);
    for (uint32_t flags : {0u, 0x8u}) {
        gPlayerMoveFlags = flags;
        PlayerMessage m{0x4010008, 0};
        machine->DispatchMessage(&m);
        EXPECT_EQ(Take().size(), flags ? 1u : 0u) << flags;
    }
    InterpoBlend* blend = gPlayer->blend;
    ASSERT_NE(blend, nullptr);
    blend->latchedConditions = 0;
    PlayerMessage landed{0x4000000, 0};
    machine->DispatchMessage(&landed);
    EXPECT_TRUE(blend->latchedConditions & kCondLanded);
}

// The machine's own handler turns level requests into the deferred
// request: one naming no local state is refused with a warning; the
// message 0x40043 enters death with kind 2 and delivers {0x8000000, -2} to it
// in the next frame.
TEST_F(PlayerTest, TheMachinesHandlerTurnsLevelEventsIntoStates) {
    Birth();
    Base(1);
    testing::internal::CaptureStderr();
    PlayerMessage request{kRequestLocal, 70};
    machine->DispatchMessage(&request);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("local state 70"), std::string::npos);
    EXPECT_EQ(gPlayerDeferredState, -1);
    PlayerMessage death{0x40043, 0};
    machine->DispatchMessage(&death);
    EXPECT_EQ(machine->BaseIndex(), 16);
    EXPECT_EQ(static_cast<LoggingState*>(object->top)->built, 2u);
    Take();
    g_onMessage = [](MachineState*, StateMessage* m) -> StateMessage* {
        g_stateLog.push_back("data " + std::to_string(intptr_t(m->data)));
        return nullptr;
    };
    machine->Step();
    machine->Step();
    EXPECT_EQ(Take(), Log({"process 16", "16 sees 0x8000000", "data -2", "process 16"}));
}

}  // namespace

#pragma once
#include <cstdint>

#include "player/player_stick.h"
#include "player/states/player_state.h"
#include "player/timed_impulses.h"
#include "world/statemachine/state_machine.h"

struct Instance;
struct PlayerObject;

// The heroine's state machine: one local state (the base) with up to five
// pushed global states on top. Once a frame PlayerStateMachine::Step
// dispatches the messages queued for her, applies the deferred local-state
// request, steps the blend controller and processes the top state. Made
// once, it outlives every player object: each init attaches it to the new
// one.

// The key latch of the hang and climb states: armed, it fires once when
// action 118 or 126 is pressed.
constexpr int32_t kActionLatchIdle = -123;
struct PlayerActionLatch {
    int32_t code = kActionLatchIdle;
    uint8_t flags = 0;  // 0x1 armed, 0x2 pressed this window, 0x4 released
};
bool PLAYER_UpdateActionLatch(PlayerActionLatch* latch, Instance* player);
void PLAYER_SetActionLatch(PlayerActionLatch* latch, bool on);
bool PLAYER_IsActionLatchFired(const PlayerActionLatch* latch);
void PLAYER_SetActionLatchWindow(PlayerActionLatch* latch, int32_t limit);

class PlayerStateMachine : public StateMachine {
public:
    PlayerStateMachine();
    ~PlayerStateMachine() override;

    // The machine's own handler: what no state consumed. Null when it
    // consumed the message, else the message.
    StateMessage* HandleMessage(StateMessage* message) override;
    // The filter, the top state, then the machine's own handler; the blend
    // controller sees every message last.
    PlayerMessage* DispatchMessage(PlayerMessage* message);
    void Step();
    // Attaches the machine to a player object (null detaches).
    void SetOwner(PlayerObject* object);
    // The number of the state on top and of the base state; -1 while
    // detached or stopped.
    int32_t TopIndex() const;
    int32_t BaseIndex() const;

    PlayerActionLatch actionLatch;
    int16_t stateWord = 0;  // a value the states keep for level code
    PlayerStick stick{0};
    uint32_t largestLocalSize = 0;
    PlayerObject* owner = nullptr;
    StateFactory localFactoryTable[kPlayerLocalStates];
    TimedImpulse timedImpulses[kTimedImpulseSlots];

protected:
    void NoteBaseChange(StateContext* context, int32_t from, int32_t to) override;
    void NotePush(StateContext* context, int32_t index, int32_t over) override;
    void NotePop(StateContext* context, int32_t index) override;
};

// Null until the first player init or the engine's start-up makes it.
extern PlayerStateMachine* g_playerStateMachine;
void PLAYER_CreateStateMachine();
// The number of the state on top of her stack; -1 while the machine serves
// no player.
int32_t PLAYER_TopStateIndex();

// The graph's stick test: the stick is deflected.
bool PLAYER_StickTest(const PlayerStateMachine* machine);
// Replaces the base state and cancels the deferred request.
bool PLAYER_SetState(PlayerStateMachine* machine, int32_t index, uintptr_t data);
// Whether a number names a local state; level code's requests are refused
// (with a warning) when it does not.
bool PLAYER_IsLocalStateNumber(int32_t index);

// Routines the state classes share.
void PLAYER_StatePlayAnim(PlayerState* state, int32_t tuningIndex, bool force);
void PLAYER_StateSwitchAnimInPhase(PlayerState* state, int32_t tuningIndex);
bool PLAYER_IsQuickActionState();
bool PLAYER_IsInterruptibleState();
void PLAYER_ClearStateTimers();

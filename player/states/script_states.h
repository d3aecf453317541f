#pragma once
// Level-script control and the weapon stance. While local 10 or 11 runs,
// the level's event messages (0x400xx) play her animations, turn and move
// her and walk her to a point; the weapon stance faces the aim point.
#include <cstddef>
#include <cstdint>

#include "player/states/player_state.h"

class PlayerStateMachine;

class PlayerStateLevelScript : public PlayerLocalState {  // local 10
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// Walks her to the point a level event gives, then hands back to 10.
class PlayerStateLevelScriptMove : public PlayerLocalState {  // local 11
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// Stands with the weapon facing the aim point; leaves on a step-done, an
// applied damage or the fire keys.
class PlayerStateWeaponIdle : public PlayerLocalState {  // local 30
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// The level events both script states share; the message when it is none
// of them.
StateMessage* PLAYER_HandleScriptEvent(PlayerObject* owner, StateMessage* message);

// 0x4000E and 0x4004A, from a state or from her message handler: with a
// payload the script takes her over (local 10, both queues emptied), without
// one it hands her back (swimming in deep water, else ground movement).
void PLAYER_ScriptControl(PlayerObject* owner, PlayerStateMachine* machine, uintptr_t data);

// A level event's payload record of `size` bytes: the pointer when the
// record lies wholly in the game's low memory, else null with a warning
// naming the event code.
const void* PLAYER_ScriptPayload(uintptr_t data, size_t size, uint32_t code);

#pragma once
#include <cstdint>
#include <new>

#include "world/statemachine/state_machine.h"

struct PlayerObject;

// The owner every factory builds for (the attached player object).
PlayerObject* PLAYER_FactoryOwner();

// The heroine's messages: {code, pointer-sized data}. Input codes are n
// (held), 0x80000000 | n (pressed) and 0x20000000 | n (released) for actions
// 1 to 235; 0x10000000 carries the stick.
using PlayerMessage = StateMessage;

// The base of every player state. Built in place in a machine block; a state
// reaches the local state at the bottom of its stack through `local` and its
// owner record through `owner`. Building any state clears the hold byte of
// PlayerData. The plain class is also the pass-through state: everything
// goes to the state below.
class PlayerState : public MachineState {
public:
    explicit PlayerState(PlayerObject* owner);

    PlayerObject* owner;

    // Operation bodies several classes share: hand the message or the frame
    // to the local state at the bottom; end in a fall when the animation
    // ends; on exit, resume her collision proxy or clear the held action
    // value.
    StateMessage* HandleMessageByBottom(StateContext* context, StateMessage* message);
    void ProcessByBottom(StateContext* context, uintptr_t word);
    StateMessage* FallOnAnimEnd(StateContext* context, StateMessage* message);
    void ExitResumeProxy(StateContext* context, const StateMessage& message);
    void ExitClearHeldValue(StateContext* context, const StateMessage& message);

    // What the animation graph's natives read of the state on top: a flag
    // byte and two words that a state sets for its graph (its number is the
    // record's type).
    uint8_t graphFlags = 0;
    int32_t graphWords[2] = {0, 0};
    // What kind of state it is for the systems that ask: 1 and 2 hang with a
    // target, 3 lets the aim's angle tests pass.
    int32_t kindWord = 0;
    // The way a state moves her along the link she holds: 1 forward along
    // its points, 2 backward, else as she moves.
    int32_t directionWord = 0;
};

// The base of 62 of the 64 local classes: words the hang, climb and pole
// families share through `local` (their pushed states read and set the
// base's phase, mode and flag B). Building one also clears the pole vector
// (message timers 12 to 15).
class PlayerLocalState : public PlayerState {
public:
    explicit PlayerLocalState(PlayerObject* owner);

    int32_t localPhase = 5;
    float localLimits[4] = {15.0f, 15.0f, 15.0f, 15.0f};
    int32_t localMode = 0;
    int32_t localCountA = 2;
    int32_t localCountB = 5;
    uint8_t localFlagA = 0;
    uint8_t localFlagB = 0;
    uint8_t localFlagC = 1;
};

// Builds a state class in the block for the machine's current owner; null
// for a null block. Allocates nothing.
template <class State>
MachineState* PLAYER_MakeState(void* block, uintptr_t) {
    return block ? new (block) State(PLAYER_FactoryOwner()) : nullptr;
}

constexpr int32_t kPlayerLocalStates = 64;
constexpr int32_t kPlayerFirstGlobalState = 64;

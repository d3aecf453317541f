#pragma once
// The landing after a jump or fall, and the two action-animation states:
// the landing takes the fall's damage, presses down on what she lands on
// and hands the landing to the blend controller; the first action
// animation plays with an attachment hidden, the second ends in a drop.
#include <cstdint>

#include "player/states/player_state.h"

class PlayerStateJumpLand : public PlayerLocalState {  // local 5
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

class PlayerStateActionAnimA : public PlayerLocalState {  // local 13
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

class PlayerStateActionAnimB : public PlayerLocalState {  // local 14
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

// How hard she lands, 0 to 1, for the landing animation's blend: a
// thousandth of the drop, clamped.
float PLAYER_LandingValue(float drop);

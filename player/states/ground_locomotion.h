#pragma once
// Ground locomotion: the default move, the walks and the two stances.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateLocoStance : public PlayerLocalState {  // local 23
public:
    using PlayerLocalState::PlayerLocalState;
};
// Starts blend set 1 on Enter (the machine's start selects no set), and
// again from Process while no set runs: the player's init resets the
// controller after the machine has started.
class PlayerStateGroundMove : public PlayerLocalState {  // local 33
public:
    using PlayerLocalState::PlayerLocalState;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Process(StateContext* context, uintptr_t word) override;
};
class PlayerStateGroundMoveB : public PlayerLocalState {  // local 34
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateGroundWalkA : public PlayerLocalState {  // local 35
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateGroundWalkB : public PlayerLocalState {  // local 36
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateLowStance : public PlayerLocalState {  // local 43
public:
    using PlayerLocalState::PlayerLocalState;
};

#pragma once
// The first-person view: the camera at her eyes while her equipment is out.
// The camera's look starts it (message 0x100009 through her message
// handler, which keeps the state she came from); it ends one frame after the
// equipment is put away, back to that state.
#include <cstdint>

#include "player/states/player_state.h"

// Set when the view ends: the equipment update rewrites the equipment's fade
// values and clears it.
extern uint8_t gEquipmentFadeRefresh;

class PlayerStateFirstPersonView : public PlayerLocalState {  // local 0
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
    void Enter(StateContext* context, const StateMessage& message) override;
    void Exit(StateContext* context, const StateMessage& message) override;
};

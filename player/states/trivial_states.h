#pragma once
// The states that do nothing of their own. The three pass-through numbers
// (70, 71, 75) are the plain PlayerState: pushing one changes only the number
// on top of her stack, which the blend controller's state-pair lookup and the
// states that test the top number see; everything else goes to the state
// below.
#include "player/states/player_state.h"

// Local 63: every message goes on unconsumed to the machine's own handler;
// Process, Enter and Exit do nothing.
class PlayerStateNull : public PlayerLocalState {  // local 63
public:
    using PlayerLocalState::PlayerLocalState;
    StateMessage* HandleMessage(StateContext* context, StateMessage* message) override;
    void Process(StateContext* context, uintptr_t word) override;
};

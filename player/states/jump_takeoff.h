#pragma once
// The jump take-off.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateJumpTakeoff : public PlayerLocalState {  // local 37
public:
    using PlayerLocalState::PlayerLocalState;
};

// The heading a jump of her current jump kind leaves along, in [0, 2π):
// turned round, to a side, along the stick, off a hang, or the way the
// blend controller is turning her.
float PLAYER_GetJumpHeading();

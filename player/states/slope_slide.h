#pragma once
// The controlled slide down a steep slope.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateSlide : public PlayerLocalState {  // local 3
public:
    using PlayerLocalState::PlayerLocalState;
};

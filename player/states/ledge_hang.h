#pragma once
// The ledge hang, the base the hang behaviours are pushed over.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateMarkupHangA : public PlayerLocalState {  // local 54
public:
    using PlayerLocalState::PlayerLocalState;
};

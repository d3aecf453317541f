#pragma once
// The first-person view: the camera at her eye point while equipment is out.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateFirstPersonView : public PlayerLocalState {  // local 0
public:
    using PlayerLocalState::PlayerLocalState;
};

#pragma once
// Falling, falling along a steep surface, landing from a landing record and the drop after an action.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateFall : public PlayerLocalState {  // local 2
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateSteepFall : public PlayerLocalState {  // local 4
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateLand : public PlayerLocalState {  // local 22
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateDrop : public PlayerLocalState {  // local 48
public:
    using PlayerLocalState::PlayerLocalState;
};

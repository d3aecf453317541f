#pragma once
// The landing after a jump or fall and the two action-animation states.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateJumpLand : public PlayerLocalState {  // local 5
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateActionAnimA : public PlayerLocalState {  // local 13
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateActionAnimB : public PlayerLocalState {  // local 14
public:
    using PlayerLocalState::PlayerLocalState;
};

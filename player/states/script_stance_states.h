#pragma once
// Level-script control and the weapon stance.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateLevelScript : public PlayerLocalState {  // local 10
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateLevelScriptMove : public PlayerLocalState {  // local 11
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateWeaponIdle : public PlayerLocalState {  // local 30
public:
    using PlayerLocalState::PlayerLocalState;
};

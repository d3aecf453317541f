#pragma once
// Being seized, bitten, choked or pinned by an attacker.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateGrabbedA : public PlayerLocalState {  // local 49
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateGrabbedB : public PlayerState {  // local 50
public:
    using PlayerState::PlayerState;
};
class PlayerStateGrabbedC : public PlayerState {  // local 51
public:
    using PlayerState::PlayerState;
};
class PlayerStateGrabbedD : public PlayerLocalState {  // local 52
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateGrabbedE : public PlayerLocalState {  // local 53
public:
    using PlayerLocalState::PlayerLocalState;
};

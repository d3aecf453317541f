#pragma once
// Swimming at the surface and under water, diving, plunging in and climbing out.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateSwimA : public PlayerLocalState {  // local 17
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateSwimB : public PlayerLocalState {  // local 18
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateWaterExit : public PlayerLocalState {  // local 19
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateSwimC : public PlayerLocalState {  // local 20
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateSwimD : public PlayerLocalState {  // local 21
public:
    using PlayerLocalState::PlayerLocalState;
};

#pragma once
// What she does while hanging from a ledge: idle, shimmy, the grab, corners and the climb up.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateHangIdle : public PlayerState {  // global 67
public:
    using PlayerState::PlayerState;
};
class PlayerStateHangShimmy : public PlayerState {  // global 68
public:
    using PlayerState::PlayerState;
};
class PlayerStateHangGrab : public PlayerState {  // global 69
public:
    using PlayerState::PlayerState;
};
class PlayerStateQuadrantStepA : public PlayerState {  // global 72
public:
    using PlayerState::PlayerState;
};
class PlayerStateQuadrantStepB : public PlayerState {  // global 73
public:
    using PlayerState::PlayerState;
};
class PlayerStateHangClimbUp : public PlayerState {  // global 74
public:
    using PlayerState::PlayerState;
};

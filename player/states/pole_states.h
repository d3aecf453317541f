#pragma once
// The pole: the hang, turns, swings, flips, the catch and letting go.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStatePoleHang : public PlayerLocalState {  // local 55
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStatePoleIdle : public PlayerState {  // global 76
public:
    using PlayerState::PlayerState;
};
class PlayerStatePoleTurn : public PlayerState {  // global 77
public:
    using PlayerState::PlayerState;
};
class PlayerStatePoleSwingA : public PlayerState {  // global 78
public:
    using PlayerState::PlayerState;
};
class PlayerStatePoleSwingB : public PlayerState {  // global 79
public:
    using PlayerState::PlayerState;
};
class PlayerStatePoleSwingC : public PlayerState {  // global 80
public:
    using PlayerState::PlayerState;
};
class PlayerStatePoleFlipA : public PlayerState {  // global 81
public:
    using PlayerState::PlayerState;
};
class PlayerStatePoleFlipB : public PlayerState {  // global 82
public:
    using PlayerState::PlayerState;
};
class PlayerStatePoleCatch : public PlayerState {  // global 83
public:
    using PlayerState::PlayerState;
};
class PlayerStateAnimToStandD : public PlayerState {  // global 84
public:
    using PlayerState::PlayerState;
};

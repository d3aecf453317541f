#pragma once
// Ropes and the grapple line: the hold, swings, climbing, turns and the drop.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateRopeGrab : public PlayerLocalState {  // local 59
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateRopeEnter : public PlayerState {  // global 101
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeSwing : public PlayerState {  // global 102
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeSwingA : public PlayerState {  // global 103
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeSwingB : public PlayerState {  // global 104
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeClimbUp : public PlayerState {  // global 105
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeClimbDown : public PlayerState {  // global 106
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeTurnA : public PlayerState {  // global 107
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeTurnB : public PlayerState {  // global 108
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeShorten : public PlayerState {  // global 109
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeAttach : public PlayerState {  // global 110
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeMoveA : public PlayerState {  // global 111
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeMoveB : public PlayerState {  // global 112
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeDrop : public PlayerState {  // global 113
public:
    using PlayerState::PlayerState;
};
class PlayerStateGrappleSwing : public PlayerState {  // global 114
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeMoveC : public PlayerState {  // global 115
public:
    using PlayerState::PlayerState;
};
class PlayerStateRopeMoveD : public PlayerState {  // global 116
public:
    using PlayerState::PlayerState;
};

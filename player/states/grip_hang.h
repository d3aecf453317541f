#pragma once
// The grip hang and its movements.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateMarkupHangE : public PlayerLocalState {  // local 62
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateMarkupMoveC : public PlayerState {  // global 88
public:
    using PlayerState::PlayerState;
};
class PlayerStateMarkupMoveD : public PlayerState {  // global 89
public:
    using PlayerState::PlayerState;
};
class PlayerStateMarkupMoveE : public PlayerState {  // global 90
public:
    using PlayerState::PlayerState;
};
class PlayerStateGripLetGo : public PlayerState {  // global 91
public:
    using PlayerState::PlayerState;
};

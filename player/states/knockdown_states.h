#pragma once
// Knock-down, the attack hold, knock-back and death.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateKnockdown : public PlayerLocalState {  // local 12
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateHitReaction : public PlayerLocalState {  // local 15
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateDeath : public PlayerLocalState {  // local 16
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateKnockback : public PlayerLocalState {  // local 47
public:
    using PlayerLocalState::PlayerLocalState;
};

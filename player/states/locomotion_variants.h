#pragma once
// Locomotion variants: with a locked target, sliding on the ground, getting up, turning against a surface, walking with a weapon, the close-aim stance.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateLocoTargeted : public PlayerLocalState {  // local 24
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateLocoTargetedIdle : public PlayerLocalState {  // local 25
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateLocoVariantA : public PlayerLocalState {  // local 26
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateLocoVariantB : public PlayerLocalState {  // local 27
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateTurnAround : public PlayerLocalState {  // local 28
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateLocoVariantC : public PlayerLocalState {  // local 29
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateLocoVariantD : public PlayerLocalState {  // local 32
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateWallMove : public PlayerLocalState {  // local 42
public:
    using PlayerLocalState::PlayerLocalState;
};

#pragma once
// Hauling an object on the grapple line, the turnable device and moving with a carried object.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateHoldObjectMove : public PlayerLocalState {  // local 31
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateProxyAnim : public PlayerLocalState {  // local 38
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateGrabObject : public PlayerLocalState {  // local 39
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStatePhysicsHoldA : public PlayerLocalState {  // local 40
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStatePhysicsHoldB : public PlayerLocalState {  // local 41
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStateTurnWheel : public PlayerLocalState {  // local 44
public:
    using PlayerLocalState::PlayerLocalState;
};

#pragma once
// Pushing, pulling and rolling objects.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStatePhysicsPushA : public PlayerLocalState {  // local 60
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStatePhysicsPushB : public PlayerLocalState {  // local 61
public:
    using PlayerLocalState::PlayerLocalState;
};
class PlayerStatePhysicsRoll : public PlayerState {  // global 95
public:
    using PlayerState::PlayerState;
};
class PlayerStatePhysicsRollStart : public PlayerState {  // global 96
public:
    using PlayerState::PlayerState;
};
class PlayerStateAnimToMoveA : public PlayerState {  // global 97
public:
    using PlayerState::PlayerState;
};
class PlayerStatePushPull : public PlayerState {  // global 98
public:
    using PlayerState::PlayerState;
};
class PlayerStatePushPullStart : public PlayerState {  // global 99
public:
    using PlayerState::PlayerState;
};
class PlayerStateAnimToMoveB : public PlayerState {  // global 100
public:
    using PlayerState::PlayerState;
};

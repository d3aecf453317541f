#pragma once
// Flight after a take-off, grabbing what comes within reach.
// Until the family's behaviour is written, each class has the base
// behaviour: it consumes no message (what is beneath it, or else the
// machine's own handler, gets it) and its Process runs the state below.
#include "player/states/player_state.h"

class PlayerStateJump : public PlayerLocalState {  // local 1
public:
    using PlayerLocalState::PlayerLocalState;
};

// Hangs her from the rope of the object the grab tool caught; until the
// jump flight exists no rope is attached.
bool PLAYER_AttachGrappleRope(PlayerObject* owner);

#include "player/states/jump_flight.h"

bool PLAYER_AttachGrappleRope(PlayerObject*) {
    return false;
}

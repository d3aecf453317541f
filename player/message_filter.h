#pragma once

#include "player/states/player_state.h"

struct PlayerObject;

// The player's message filter: equipment and interaction messages it takes
// before any state sees them. Until its rules exist it passes every message.
PlayerMessage* PLAYER_FilterMessage(PlayerObject* owner, PlayerMessage* message);

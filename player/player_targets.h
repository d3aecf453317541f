#pragma once
#include <cstdint>

struct Instance;

// What the player holds on to: her targets, the markup link she last used,
// her look-at controllers.

// For the player: her current target becomes her previous one. Either way
// the instance's creator lets it sleep again and the link is cleared.
void PLAYER_DropTarget(Instance* instance);
// One frame of one of the player's two look-at controllers.
void PLAYER_UpdateLookAt(void* controller);
// Lets one of her look-at controllers go of what it looked at.
void PLAYER_ResetLookAtController(void* controller);

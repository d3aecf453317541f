#pragma once
#include <cstdint>

struct Instance;

// What the player holds on to: her targets, the markup link she last used,
// her look-at controllers, and the reach her object gives each kind of
// markup.

// For the player: her current target becomes her previous one. Either way
// the instance's creator lets it sleep again and the link is cleared.
void PLAYER_DropTarget(Instance* instance);
// The player forgets the markup link she last held.
void PLAYER_ClearPreviousTarget();
// One frame of one of the player's two look-at controllers.
void PLAYER_UpdateLookAt(void* controller);
// The reach value of a markup kind (flags AND 0x6F4E2000; a value that is no
// single known kind takes the default row) from the player object's data
// block; 0 without a player.
int32_t MARKUP_GetPlayerReach(uint32_t kindMask);

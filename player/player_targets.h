#pragma once
#include <cstdint>

struct Instance;

// What the player holds on to: her targets and the markup link she last
// used.

// For the player: her current target becomes her previous one. Either way
// the instance's creator lets it sleep again and the link is cleared.
void PLAYER_DropTarget(Instance* instance);

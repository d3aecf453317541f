#pragma once
#include <cstdint>

struct Instance;

// The player's ground and movement resolver as other instances use it
// (settling objects on the floor): given an action payload with the reach
// up and down and the slope limit, in a mode. It may move the instance
// onto the floor it finds; result bit 0x10000 tells the caller not to move
// the segment matrices.
uint32_t PLAYER_ResolveHitOnObject(Instance* instance, void* action, int32_t mode, int32_t a, int32_t b, int32_t c);

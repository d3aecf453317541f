#pragma once
#include <cstdint>

struct Instance;

// The player's reach slots (the candidates her interactions take), as the
// equipment asks for them until they exist: every slot is empty.
Instance* PLAYER_GetReachSlotInstance(int32_t slot);

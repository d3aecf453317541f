#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The player's effect sequence: its state (0: not running) and the extra
// draw of the player with the sequence's overlay model while it runs.
int32_t FX_GetSequenceState();
void FX_DrawSequencePass(Instance* instance, int32_t code, float depth, uint32_t flags);

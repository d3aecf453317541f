#pragma once
#include "core/math/vector.h"

// The physics world's player filter: whether probes and contacts screen the
// player out, with the vector the filter was last given. The camera turns it
// off around its probes and back to what the game tracker says after.
void PHYS_SetPlayerFilter(bool on, const Vector* vector);
bool PHYS_PlayerFilterOn();

#pragma once

#include "core/math/vector.h"

// Moves the fixed-position dynamic lights when the world origin moves.
void LIGHT_MoveWorldLights(const Vector& offset);
// The per-frame update of the dynamic lights.
void LIGHT_UpdateAll();

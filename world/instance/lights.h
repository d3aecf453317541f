#pragma once

#include "core/math/vector.h"

// Moves the fixed-position dynamic lights when the world origin moves.
void LIGHT_MoveWorldLights(const Vector& offset);
// The per-frame update of the dynamic lights.
void LIGHT_UpdateAll();

struct Instance;

// Every dynamic light slot freed (level start).
void LIGHT_InitAll();
// The dynamic lights of an instance and its references to light slots,
// removed with it.
void LIGHT_RemoveInstanceLights(Instance* instance);

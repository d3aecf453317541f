#pragma once
#include <cstdint>

struct Instance;

// The physics glue of instances: their collision geometry and bodies.

// Builds the instance's collision geometry set from the collision primitive
// lists of one model.
void PHYS_CreateInstanceGeometry(Instance* instance, int32_t model, int32_t flags);
// Frees the instance's body set and every geometry.
void PHYS_FreeInstancePhysics(Instance* instance);

#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Light-weight instances of a unit: moved with it, removed when it goes.
void LITE_MoveUnit(int32_t unitId, const Vector& offset);
void LITE_RemoveUnit(int32_t unitId);
// The per-frame pass of the light-weight instances.
void LITE_UpdateAll();
// Whether a light-weight instance uses the object.
bool LITE_UsesObject(int32_t objectId);

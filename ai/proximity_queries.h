#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Questions asked of the AI's proximity set.

// Whether an object of the set lies in the upright cylinder of that radius
// and height standing on the point.
bool AI_ProximityOccupied(const Vector& point, float radius, float height);
// Tests give the set the positions of its objects; null empties it.
void AI_ScriptProximity(const Vector* positions, int32_t count);

#pragma once

#include "core/math/vector.h"

struct StreamUnitData;

// The enemy AI takes a loaded unit, lets it go at dump and moves what it
// keeps for it with the unit.
void AI_AddUnit(StreamUnitData* data);
void AI_RemoveUnit(StreamUnitData* data);
void AI_MoveUnit(StreamUnitData* data, const Vector& offset);

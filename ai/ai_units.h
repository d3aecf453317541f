#pragma once

#include "core/math/vector.h"

struct StreamUnitData;

// The enemy AI and the navigation mesh take a loaded unit, let it go at dump
// and move what they keep for it with the unit.
void AI_AddUnit(StreamUnitData* data);
void AI_RemoveUnit(StreamUnitData* data);
void AI_MoveUnit(StreamUnitData* data, const Vector& offset);
void NAV_AddUnit(StreamUnitData* data);
void NAV_RemoveUnit(StreamUnitData* data);
void NAV_MoveUnit(StreamUnitData* data, const Vector& offset);

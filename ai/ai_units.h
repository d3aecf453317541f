#pragma once

#include "core/math/vector.h"

struct StreamUnitData;

// The enemy AI takes a loaded unit, lets it go at dump and hears when the
// unit's objects changed (it moved, say).
void AI_OnUnitLoaded(StreamUnitData* data);
void AI_OnUnitDumped(StreamUnitData* data);
void AI_OnUnitObjectsChanged(StreamUnitData* data);
// The navigation mesh takes a loaded unit, lets it go at dump and moves it.
void NAV_AddUnit(StreamUnitData* data);
void NAV_RemoveUnit(StreamUnitData* data);
void NAV_MoveUnit(StreamUnitData* data, const Vector& offset);

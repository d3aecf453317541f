#pragma once

#include "core/math/vector.h"

struct StreamUnitData;

// The enemy AI takes a loaded unit, lets it go at dump and hears when the
// unit's objects were moved by an offset.
void AI_OnUnitLoaded(StreamUnitData* data);
void AI_OnUnitDumped(StreamUnitData* data);
void AI_OnUnitObjectsChanged(StreamUnitData* data, const Vector& offset);

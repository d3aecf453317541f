#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct StreamUnitData;

// The cinematics a stream unit brings: registered when it has loaded,
// released when it is dumped, moved with it. Nothing while cinematics are off.
void CINE_RegisterUnit(StreamUnitData* data);
void CINE_ReleaseUnit(StreamUnitData* data);
void CINE_MoveUnit(StreamUnitData* data, const Vector& offset);

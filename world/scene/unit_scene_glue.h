#pragma once

#include "core/math/vector.h"

struct StreamPortal;
struct StreamUnit;

// The unit scene glue: a unit's cell group in the renderer's scene.
void STREAM_CreateCellGroup(StreamUnit* slot);
void STREAM_DestroyCellGroup(StreamUnit* slot);
// Joins a portal of one unit to the cell group of the unit behind it.
void STREAM_LinkPortalCells(StreamUnit* slot, int32_t portalIndex, StreamUnit* destination);
void SCENE_ShiftCellGroup(StreamUnit* slot, const Vector& offset);
void SCENE_ShiftWorld(const Vector& offset);

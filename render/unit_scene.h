#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Camera;
struct GeometryGroup;
struct StreamUnit;
struct StreamUnitData;
struct UnitGeometry;

// The renderer's side of a stream unit.

// The renderer's per-unit scene objects (animated pieces, cells, lights):
// created when the unit has loaded, released when its dumped slot is freed.
// The unit's scene data is placed at once: the scene glue hears of it.
void GFX_CreateUnitScene(StreamUnitData* data);
void GFX_ReleaseUnitScene(StreamUnitData* data);

// One geometry group of a unit, and the geometry's 240-byte animated
// pieces (nothing on the alternative path).
void GFX_DrawUnitGroup(UnitGeometry* geometry, GeometryGroup* group);
void GFX_DrawUnitRecords(UnitGeometry* geometry, Camera* camera);

// The device does not draw unit geometry yet: the frame's unit draws are
// recorded in call order (records 0, group null: the pieces) and forgotten
// when the frame ends. Draws beyond the capacity are dropped.
struct UnitDraw {
    UnitGeometry* geometry;
    GeometryGroup* group;
};
constexpr int32_t kUnitDrawCapacity = 256;
int32_t GFX_GetUnitDrawCount();
const UnitDraw* GFX_GetUnitDraw(int32_t index);
void GFX_ClearUnitDraws();

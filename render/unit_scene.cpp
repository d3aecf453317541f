#include "render/unit_scene.h"

#include "render/call_log.h"
#include "render/pc/device_manager.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/stream_unit.h"

namespace {

constinit CallLog<UnitDraw, kUnitDrawCapacity> s_draws;
constinit CallLog<Vector, kSubmittedPointCapacity> s_points;

void Record(UnitGeometry* geometry, GeometryGroup* group) {
    if (UnitDraw* draw = s_draws.Add()) *draw = UnitDraw{geometry, group};
}

StreamUnit* SlotOf(const StreamUnitData* data) {
    for (StreamUnit& slot : g_streamUnits)
        if (slot.data == data && slot.state == UNITSTATE_LOADED) return &slot;
    return nullptr;
}

}  // namespace

// Until the unit renderer exists a unit has no textures to resolve; the
// slot still becomes ready.
void GFX_ResolveUnitTextures(StreamUnit* slot) {
    slot->flags |= UNITFLAG_READY;
}

void GFX_CreateUnitScene(StreamUnitData* data) {
    StreamUnit* slot = SlotOf(data);
    if (slot && slot->cellGroup) StreamUnitDataLoaded(slot);
}

// The cell group of a dumped unit went with the dump, and the unit's scene
// objects with it.
void GFX_ReleaseUnitScene(StreamUnitData*) {}

void GFX_DrawUnitGroup(UnitGeometry* geometry, GeometryGroup* group) {
    Record(geometry, group);
}

void GFX_DrawUnitRecords(UnitGeometry* geometry, Camera*) {
    if (RENDER_IsAlternativePath()) return;
    Record(geometry, nullptr);
}

int32_t GFX_GetUnitDrawCount() {
    return s_draws.Count();
}

const UnitDraw* GFX_GetUnitDraw(int32_t index) {
    return s_draws.At(index);
}

void GFX_ClearUnitDraws() {
    s_draws.Clear();
}

void RENDER_SubmitPoint(const Vector& position, float value) {
    if (!RENDER_IsAlternativePath()) return;
    if (Vector* point = s_points.Add()) *point = Vector(position.x, position.y, position.z, value);
}

void RENDER_SubmitPointEx(const Vector& position, int32_t, float value) {
    RENDER_SubmitPoint(position, value);
}

int32_t RENDER_GetSubmittedPointCount() {
    return s_points.Count();
}

Vector RENDER_GetSubmittedPoint(int32_t index) {
    const Vector* point = s_points.At(index);
    return point ? *point : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void RENDER_ClearSubmittedPoints() {
    s_points.Clear();
}

#include "render/unit_scene.h"

#include "render/pc/device_manager.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/stream_unit.h"

namespace {

UnitDraw s_draws[kUnitDrawCapacity];
int32_t s_drawCount;
Vector s_points[kSubmittedPointCapacity];
int32_t s_pointCount;

void Record(UnitGeometry* geometry, GeometryGroup* group) {
    if (s_drawCount < kUnitDrawCapacity) s_draws[s_drawCount++] = UnitDraw{geometry, group};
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
    return s_drawCount;
}

const UnitDraw* GFX_GetUnitDraw(int32_t index) {
    return index >= 0 && index < s_drawCount ? &s_draws[index] : nullptr;
}

void GFX_ClearUnitDraws() {
    s_drawCount = 0;
}

void RENDER_SubmitPoint(const Vector& position, float value) {
    if (!RENDER_IsAlternativePath() || s_pointCount == kSubmittedPointCapacity) return;
    s_points[s_pointCount++] = Vector(position.x, position.y, position.z, value);
}

void RENDER_SubmitPointEx(const Vector& position, int32_t, float value) {
    RENDER_SubmitPoint(position, value);
}

int32_t RENDER_GetSubmittedPointCount() {
    return s_pointCount;
}

Vector RENDER_GetSubmittedPoint(int32_t index) {
    return s_points[index];
}

void RENDER_ClearSubmittedPoints() {
    s_pointCount = 0;
}

/*
 * Passes a loaded unit on to the scene glue and logs the frame's unit draws in s_draws, which can
 * be read by index until GFX_ClearUnitDraws empties it.
 */
#include "render/unit_scene.h"

#include "render/call_log.h"
#include "render/pc/device_manager.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/stream_unit.h"

namespace {

constinit CallLog<UnitDraw, kUnitDrawCapacity> s_draws;

void Record(UnitGeometry* geometry, GeometryGroup* group) {
    if (UnitDraw* draw = s_draws.Add()) *draw = UnitDraw{geometry, group};
}

StreamUnit* SlotOf(const StreamUnitData* data) {
    // Data alone is not enough: a slot that holds it in any other state is skipped, and null comes
    // back.
    for (StreamUnit& slot : g_streamUnits)
        if (slot.data == data && slot.state == UNITSTATE_LOADED) return &slot;
    return nullptr;
}

}  // namespace

void GFX_CreateUnitScene(StreamUnitData* data) {
    StreamUnit* slot = SlotOf(data);
    // Data without a loaded slot, or a slot without a cell group, is passed over silently.
    if (slot && slot->cellGroup) StreamUnitDataLoaded(slot);
}

// The cell group of a dumped unit went with the dump, and the unit's scene
// objects with it.
void GFX_ReleaseUnitScene(StreamUnitData*) {
}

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

#include "world/units/unit_animation.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"
#include "world/units/unit_format.h"

// The units' animated pieces, curves and waves come with the level queries;
// until then nothing moves.

void STREAM_UpdateUnitGroups(StreamUnit*) {
    TRACE_NoteCall("STREAM_UpdateUnitGroups");
}

void STREAM_UpdateLevelCurves(StreamUnitData*, Camera*) {
    TRACE_NoteCall("STREAM_UpdateLevelCurves");
}

void STREAM_UpdateWaveTable() {
    TRACE_NoteCall("STREAM_UpdateWaveTable");
}

// Intros whose objects are not loaded are refused by the birth and tried
// again next frame.
void STREAM_BirthGeometryIntros(UnitGeometry* geometry, int32_t unitId) {
    TRACE_NoteCall("STREAM_BirthGeometryIntros");
    if (!geometry) return;
    Intro* intros = reinterpret_cast<Intro*>(geometry->placed.Get());
    for (int32_t i = 0; i < geometry->placedCount; ++i)
        if (!(intros[i].flags & (kIntroBorn | kIntroObjectUntracked))) INSTANCE_BirthFromIntro(&intros[i], unitId, 0);
}

void STREAM_SelectLevelCurve(void*, LevelCurveEntry* entry, int32_t index) {
    entry->selectedCurve = uint8_t(index);
    entry->phase = 0.0f;
}

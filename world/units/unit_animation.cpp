#include "world/units/unit_animation.h"

#include "core/trace/call_record.h"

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

void STREAM_BirthGeometryIntros(UnitGeometry*, int32_t) {
    TRACE_NoteCall("STREAM_BirthGeometryIntros");
}

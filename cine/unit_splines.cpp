#include "cine/unit_splines.h"

#include "core/trace/call_record.h"

// Pieces keep their stored placement until spline playback exists.
void SPLINE_InitUnitPieces(UnitGeometry*) {}

// Intros carry no spline sets the engine reads until the splines exist: no
// duration, no placement.
int32_t SPLINE_GetInstanceDuration(Instance*) {
    return 0;
}

void SPLINE_SetInstanceTime(Instance*, int32_t) {}

void SPLINE_StartInstance(Instance*) {}

void SPLINE_ResetCountedList(void* list) {
    TRACE_NoteCall("SPLINE_ResetCountedList");
    if (list) *static_cast<int32_t*>(list) = 0;
}

void* SPLINE_GetInstanceSplineSet(Instance*) {
    return nullptr;
}

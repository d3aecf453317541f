#include "world/markers/unit_markers.h"

#include "core/trace/call_record.h"

// Units bring no live waves until the markers and attack waves exist.
void ATTACKWAVE_LinkUnit(StreamUnit*) {}

void ATTACKWAVE_MoveUnit(StreamUnit*, const Vector&) {}

void ATTACKWAVE_UpdateUnit(StreamUnit*) {
    TRACE_NoteCall("ATTACKWAVE_UpdateUnit");
}

void ATTACKWAVE_UpdateMusicState() {
    TRACE_NoteCall("ATTACKWAVE_UpdateMusicState");
}

void MARKER_ClearOccupied() {
    TRACE_NoteCall("MARKER_ClearOccupied");
}

void ATTACKWAVE_Release(void*) {}

void ATTACKWAVE_Hold(void*) {}

void ATTACKWAVE_Recall(void*) {}

void* ATTACKWAVE_NextInChain(void*) {
    return nullptr;
}

// Units carry no markers the engine reads until the marker tables exist.
bool MARKER_GetWorldPosition(Vector*, int32_t, int32_t) {
    return false;
}

#include "fx/effects.h"

#include "core/trace/call_record.h"

// The effects come with their own subsystem; until then none runs.
void FX_ResetAll() {
    TRACE_NoteCall("FX_ResetAll");
}

void FX_Update() {
    TRACE_NoteCall("FX_Update");
}

void FX_PreDraw(void*, Instance*) {
    TRACE_NoteCall("FX_PreDraw");
}

void FX_Draw() {
    TRACE_NoteCall("FX_Draw");
}

void FX_DrawPlayerEffects() {
    TRACE_NoteCall("FX_DrawPlayerEffects");
}

#include "world/instance/instance_passes.h"

#include "core/trace/call_record.h"
#include "world/game_tracker.h"

// The instances' handlers, animation, matrices and drawing come with the
// instance pool; until then each pass only notes that it ran.

void INSTANCE_PerceptionPass() {
    TRACE_NoteCall("INSTANCE_PerceptionPass");
}

void INSTANCE_ProcessAll() {
    TRACE_NoteCall("INSTANCE_ProcessAll");
}

void INSTANCE_UpdateActivation() {
    TRACE_NoteCall("INSTANCE_UpdateActivation");
}

void INSTANCE_UpdateAllMatrices(Instance*) {
    TRACE_NoteCall("INSTANCE_UpdateAllMatrices");
}

void INSTANCE_PostMoveAll() {
    TRACE_NoteCall("INSTANCE_PostMoveAll");
}

void INSTANCE_CheckSignalCrossings() {
    TRACE_NoteCall("INSTANCE_CheckSignalCrossings");
}

void INSTANCE_ProbeGroundAll() {
    TRACE_NoteCall("INSTANCE_ProbeGroundAll");
}

void INSTANCE_UpdateDerivedSegments() {
    TRACE_NoteCall("INSTANCE_UpdateDerivedSegments");
}

void INSTANCE_ResetDrawList() {
    TRACE_NoteCall("INSTANCE_ResetDrawList");
    g_gameTracker.drawListCount = 0;
}

void INSTANCE_DrawList() {
    TRACE_NoteCall("INSTANCE_DrawList");
}

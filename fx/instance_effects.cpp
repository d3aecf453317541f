#include "fx/instance_effects.h"

#include "core/trace/call_record.h"
#include "fx/effect_sequence.h"

// The effects come with their own subsystem; until then these note that they
// ran and a soft part anchors to nothing.

bool FX_InitSoftBodyAnchor(Instance*, void*, int32_t, uint8_t*) {
    TRACE_NoteCall("FX_InitSoftBodyAnchor");
    return false;
}

void FX_StartSoftBody(uint8_t*) {
    TRACE_NoteCall("FX_StartSoftBody");
}

void FX_SettleSoftBody(Instance*, int32_t) {
    TRACE_NoteCall("FX_SettleSoftBody");
}

void FX_ResetSoftBody(uint8_t*) {
    TRACE_NoteCall("FX_ResetSoftBody");
}

void FX_MoveSoftBodies(Instance*, const Vector&) {}

void FX_TurnSoftBodies(Instance*, const Vector&, const Vector&) {}

// No sequence runs until level code or a test starts one; its pass only
// notes that it was drawn until the effects exist.
int32_t FX_GetSequenceState() {
    return g_effectSequence.state;
}

void FX_DrawSequencePass(Instance*, int32_t, float, uint32_t) {
    TRACE_NoteCall("FX_DrawSequencePass");
}

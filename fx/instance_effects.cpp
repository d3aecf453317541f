#include "fx/instance_effects.h"

#include "core/trace/call_record.h"
#include "fx/effect_sequence.h"

// No sequence runs until level code or a test starts one; its pass only
// notes that it was drawn until the effects exist.
int32_t FX_GetSequenceState() {
    return g_effectSequence.state;
}

void FX_DrawSequencePass(Instance*, int32_t, float, uint32_t) {
    TRACE_NoteCall("FX_DrawSequencePass");
}

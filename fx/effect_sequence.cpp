/*
 * Keeps the effect sequence's state, a count of buffer frees and a request flag that is raised and
 * then taken.
 */
#include "fx/effect_sequence.h"

#include "core/trace/call_record.h"

EffectSequence g_effectSequence;

namespace {

bool s_requestFlag;

}  // namespace

void FX_FreeEffectBuffers(EffectSequence* sequence) {
    TRACE_NoteCall("FX_FreeEffectBuffers");
    ++sequence->bufferFreeCount;
}

void FX_SetSequenceState(int32_t on) {
    TRACE_NoteCall("FX_SetSequenceState");
    g_effectSequence.state = on;
}

void FX_SetRequestFlag() {
    TRACE_NoteCall("FX_SetRequestFlag");
    s_requestFlag = true;
}

bool FX_TakeRequestFlag() {
    const bool flag = s_requestFlag;
    // Several raises before one take count as one.
    s_requestFlag = false;
    return flag;
}

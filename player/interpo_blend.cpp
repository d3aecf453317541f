/*
 * Records the latest state change in the shared blend controller, counts it and answers that no
 * set was chosen.
 */
#include "player/interpo_blend.h"

#include "core/trace/call_record.h"

InterpoBlend g_interpoBlend;

bool InterpoBlend::SelectSetForState(int32_t localIndex, int32_t pushedIndex, int32_t start) {
    TRACE_NoteCall("InterpoBlend::SelectSetForState");
    lastLocal = localIndex;
    lastPushed = pushedIndex;
    lastStart = start;
    ++selections;
    return false;
}

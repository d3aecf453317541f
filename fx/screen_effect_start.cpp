/*
 * Notes the three parameters in the call trace and draws nothing.
 */
#include "fx/screen_effect_start.h"

#include "core/trace/call_record.h"

void FX_StartScreenEffect(int32_t a, int32_t b, int32_t c) {
    TRACE_NoteCallf("FX_StartScreenEffect %d %d %d", a, b, c);
}

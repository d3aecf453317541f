/*
 * Records an arc request's extra length and mode and answers 1 whatever the arguments.
 */
#include "fx/arc_effects.h"

#include "core/trace/call_record.h"

int32_t FX_SpawnArc(const Vector&, const Vector&, int32_t extraLength, int32_t, const uint16_t*, int32_t mode) {
    TRACE_NoteCallf("FX_SpawnArc %d %d", extraLength, mode);
    return 1;
}

#include "objects/physical_objects.h"

#include "core/trace/call_record.h"

// The physical objects come with their own subsystem; until then no object
// data carries a family.
bool PHYSOB_IsFamily(const Instance*, int32_t) {
    return false;
}

void PHYSOB_DrawRope(Instance*) {
    TRACE_NoteCall("PHYSOB_DrawRope");
}

#include "physics/instance_physics.h"

#include "core/trace/call_record.h"

// Instance geometry is built from model data later; until then the calls
// are noted.

void PHYS_CreateInstanceGeometry(Instance*, int32_t, int32_t) {
    TRACE_NoteCall("PHYS_CreateInstanceGeometry");
}

void PHYS_FreeInstancePhysics(Instance*) {
    TRACE_NoteCall("PHYS_FreeInstancePhysics");
}

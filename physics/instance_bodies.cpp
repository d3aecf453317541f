#include "physics/instance_bodies.h"

#include "core/trace/call_record.h"

// Instances get their geometries with the game physics: until then the call
// is noted.
void PHYS_UpdateInstanceGeoms(Instance*) {
    TRACE_NoteCall("PHYS_UpdateInstanceGeoms");
}

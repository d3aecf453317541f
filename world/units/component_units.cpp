#include "world/units/component_units.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"

// The component chain comes with its own Part; until then the master system
// initialises like any instance (its removal then runs the de-init), answers
// nothing and notes what it is sent.

void MASTERSYSTEM_Init(Instance* instance, GameTracker*) {
    TRACE_NoteCall(instance->flags & INSTANCE_FLAG_DEINIT ? "MASTERSYSTEM_Init deinit" : "MASTERSYSTEM_Init");
    if (!(instance->flags & INSTANCE_FLAG_DEINIT)) instance->flags |= INSTANCE_FLAG_CLASS_INIT;
}

void MASTERSYSTEM_Process(Instance*, GameTracker*) {
    TRACE_NoteCall("MASTERSYSTEM_Process");
}

uint64_t MASTERSYSTEM_Query(Instance*, uint32_t) {
    return 0;
}

uint64_t MASTERSYSTEM_Message(Instance*, uint32_t, uint32_t) {
    TRACE_NoteCall("MASTERSYSTEM_Message");
    return 0;
}

#include "world/units/component_units.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"
#include "world/instance/object_classes.h"

// The component chain comes with its own Part; until then the master system
// initialises like any instance (its removal then runs the de-init), answers
// nothing and notes what it is sent.

void MASTERSYSTEM_Init(Instance* instance, GameTracker*) {
    INSTANCE_NoteClassInit(instance, "MASTERSYSTEM_Init", "MASTERSYSTEM_Init deinit");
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

#include "world/eventcode/event_module.h"

#include "core/trace/call_record.h"

// A unit's module is left alone until level code can run: it has no exports.
EventModuleExports EVENTMODULE_Relocate(StreamUnit*, uint8_t*) {
    return {};
}

void EVENT_ResetLevelState() {
    TRACE_NoteCall("EVENT_ResetLevelState");
}

void EVENT_RunUnitEventCode() {
    TRACE_NoteCall("EVENT_RunUnitEventCode");
}

void EVENT_MoveUnitFades(int32_t, float) {}

void EVENT_ClearPlayerSwitch() {}

void EVENT_ResetScreenEffects() {
    TRACE_NoteCall("EVENT_ResetScreenEffects");
}

// Geometry groups ride on instances once the level services link them.
void EVENT_LinkGeometryGroups(Instance*) {}

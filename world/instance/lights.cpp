#include "world/instance/lights.h"

#include "core/trace/call_record.h"

// No dynamic light exists until the light slots do.
void LIGHT_MoveWorldLights(const Vector&) {}

void LIGHT_UpdateAll() {
    TRACE_NoteCall("LIGHT_UpdateAll");
}

void LIGHT_AddSceneLights() {
    TRACE_NoteCall("LIGHT_AddSceneLights");
}

void LIGHT_InitAll() {
    TRACE_NoteCall("LIGHT_InitAll");
}

void LIGHT_RemoveInstanceLights(Instance*) {}

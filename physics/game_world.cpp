#include "physics/game_world.h"

#include "core/trace/call_record.h"

namespace {
bool s_worldExists;
}  // namespace

// The rigid-body world comes with the physics; until then only its
// existence is kept, and a step moves nothing.
void PHYS_CreateGameWorld() {
    TRACE_NoteCall("PHYS_CreateGameWorld");
    s_worldExists = true;
}

void PHYS_DestroyGameWorld() {
    TRACE_NoteCall("PHYS_DestroyGameWorld");
    s_worldExists = false;
}

void PHYS_ResetWorld() {
    TRACE_NoteCall("PHYS_ResetWorld");
}

bool PHYS_GameWorldExists() {
    return s_worldExists;
}

void PHYS_StepGameWorld(float) {
    TRACE_NoteCall("PHYS_StepGameWorld");
}

void PHYS_UpdateRopeProxies() {
    TRACE_NoteCall("PHYS_UpdateRopeProxies");
}

void PHYS_UpdateClimberProxies() {
    TRACE_NoteCall("PHYS_UpdateClimberProxies");
}

void PHYS_DrawSoftBody(Instance*) {
    TRACE_NoteCall("PHYS_DrawSoftBody");
}

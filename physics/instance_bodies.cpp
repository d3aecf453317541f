#include "physics/instance_bodies.h"

#include "core/trace/call_record.h"

namespace {

const Vector* s_velocity;

}  // namespace

// Bodies come with the physics: until then their calls are noted, and a body
// is at rest unless a test gives it a velocity.

void PHYS_UpdateInstanceGeoms(Instance*) {
    TRACE_NoteCall("PHYS_UpdateInstanceGeoms");
}

void PHYS_SetBodyQuaternion(void*, const Quaternion&) {
    TRACE_NoteCall("PHYS_SetBodyQuaternion");
}

Vector PHYS_GetBodyLinearVel(void*) {
    TRACE_NoteCall("PHYS_GetBodyLinearVel");
    return s_velocity ? *s_velocity : Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void PHYS_ScriptBodyVelocity(const Vector* velocity) {
    s_velocity = velocity;
}

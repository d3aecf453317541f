#include "world/instance/instance_motion.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"

// Motion and splines come with their own Part: a rotation is stored as it
// is given, and no spline plays.

void INSTANCE_SetRotation(Instance* instance, const Vector& rotation) {
    instance->rotation = rotation;
}

void INSTANCE_StartSpline(Instance*) {}

void INSTANCE_UpdateSplinePlayback(Instance*) {
    TRACE_NoteCall("INSTANCE_UpdateSplinePlayback");
}

#include "fx/soft_bodies.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"

// Soft parts come with the effects: until then a step only notes the call.
int32_t SOFTBODY_StepParts(Instance* instance) {
    TRACE_NoteCall("SOFTBODY_StepParts");
    return instance->softPartCount;
}

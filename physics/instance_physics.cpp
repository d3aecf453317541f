#include "physics/instance_physics.h"

#include "core/trace/call_record.h"

namespace {

const ProbeResult* s_scripted;
LineProbeHandler s_handler;

}  // namespace

// The physics world holds no geometry of instances until it exists; a probe
// hits nothing unless a test scripts an answer.

void PHYS_CreateInstanceGeometry(Instance*, int32_t, int32_t) {
    TRACE_NoteCall("PHYS_CreateInstanceGeometry");
}

void PHYS_FreeInstancePhysics(Instance*) {
    TRACE_NoteCall("PHYS_FreeInstancePhysics");
}

void PHYS_LineProbe(uint32_t targetMask, ProbeRequest* request, int32_t) {
    if (s_handler) {
        s_handler(targetMask, request);
        return;
    }
    request->result = s_scripted ? *s_scripted : ProbeResult{0, request->end, nullptr, nullptr};
}

void PHYS_ScriptLineProbe(const ProbeResult* answer) {
    s_scripted = answer;
}

void PHYS_ScriptLineProbeHandler(LineProbeHandler handler) {
    s_handler = handler;
}

#include "fx/fire.h"

#include "core/trace/call_record.h"
#include "fx/effect_primitives.h"

// The flames themselves come with the effects' fire primitives; until then
// starting one is only noted.
void FX_StartSegmentFire(Instance*, int32_t, int32_t segment, int32_t) {
    TRACE_NoteCallf("FX_StartSegmentFire %d", segment);
}

void FX_KillFire(Instance* instance) {
    TRACE_NoteCall("FX_KillFire");
    FX_KillInstanceEffects(instance, kFireEffectKey);
}

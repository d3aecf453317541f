/*
 * Keeps the running full-screen effects as a list of id and unit pairs, and passes soft-body and
 * end requests on to the effect code. Start, stop, strength changes and queries share one linear
 * search over the pair, which is what keeps a pair from being listed twice. The soft-body calls
 * share a lookup that checks the instance and the part index first, so a bad index does nothing.
 */
#include "fx/cine_fx_calls.h"

#include <vector>

#include "core/trace/call_record.h"
#include "fx/effect_manager.h"
#include "fx/softbody/soft_body.h"
#include "world/instance/instance.h"

namespace {

struct RunningEffect {
    int32_t effectId, unitId;
    float strength;
};
std::vector<RunningEffect> s_running;

// The pointer leads into the vector's own storage, so a later push or erase can invalidate it; use
// it at once and do not keep it.
RunningEffect* Find(int32_t effectId, int32_t unitId) {
    for (RunningEffect& e : s_running)
        if (e.effectId == effectId && e.unitId == unitId) return &e;
    return nullptr;
}

SoftBodyPart* Part(Instance* instance, int32_t part) {
    if (!instance || !instance->softParts || part < 0 || part >= instance->softPartCount) return nullptr;
    return &instance->softParts[part];
}

}  // namespace

void FSFX_Start(int32_t effectId, int32_t unitId, float strength) {
    TRACE_NoteCallf("FSFX_Start %d %d %g", effectId, unitId, double(strength));
    // A second start of a running pair changes nothing: started at 0.2 and again at 0.9, it stays
    // at 0.2.
    if (!Find(effectId, unitId)) s_running.push_back({effectId, unitId, strength < 0.0f ? 0.0f : strength});
}

void FSFX_Stop(int32_t effectId, int32_t unitId) {
    TRACE_NoteCallf("FSFX_Stop %d %d", effectId, unitId);
    if (RunningEffect* e = Find(effectId, unitId)) s_running.erase(s_running.begin() + (e - s_running.data()));
}

void FSFX_SetStrength(int32_t effectId, int32_t unitId, float strength) {
    TRACE_NoteCallf("FSFX_SetStrength %d %d %g", effectId, unitId, double(strength));
    if (RunningEffect* e = Find(effectId, unitId)) e->strength = strength;
}

bool FSFX_IsRunning(int32_t effectId, int32_t unitId) {
    return Find(effectId, unitId) != nullptr;
}

float FSFX_GetStrength(int32_t effectId, int32_t unitId) {
    const RunningEffect* e = Find(effectId, unitId);
    return e ? e->strength : 0.0f;
}

void FX_EndMarkedEffects(uint32_t mark) {
    TRACE_NoteCallf("FX_EndMarkedEffects 0x%x", mark);
    // FX_KillMarkedEffects takes no mark, so a different value must be turned away here.
    if (mark == kFxCineOwnedMark) FX_KillMarkedEffects();
}

bool FX_IsSoftBodyActive(Instance* instance, int32_t part) {
    const SoftBodyPart* p = Part(instance, part);
    return p && (p->state & kSoftBodyActive);
}

void FX_StartSoftBodyPart(Instance* instance, int32_t part) {
    TRACE_NoteCallf("FX_StartSoftBodyPart %d", part);
    if (SoftBodyPart* p = Part(instance, part)) FX_StartSoftBody(p);
}

void FX_StopSoftBodyPart(Instance* instance, int32_t part) {
    TRACE_NoteCallf("FX_StopSoftBodyPart %d", part);
    if (SoftBodyPart* p = Part(instance, part)) FX_StopSoftBody(p);
}

#include "world/units/screen_effect_blends.h"

#include "core/trace/call_record.h"

// No blend runs until the unit fog and screen effects exist.
void STREAM_TriggerUnitLink(uint32_t effectId, int32_t unitId, float distance) {
    TRACE_NoteCallf("STREAM_TriggerUnitLink %u %d %g", effectId, unitId, double(distance));
}

void STREAM_StopScreenEffectBlend(uint32_t, int32_t) {}

void STREAM_ShiftScreenEffectBlends(const Vector&) {}

void STREAM_UpdateUnitFog() {
    TRACE_NoteCall("STREAM_UpdateUnitFog");
}

void STREAM_ClearScreenEffectBlends() {
    TRACE_NoteCall("STREAM_ClearScreenEffectBlends");
}

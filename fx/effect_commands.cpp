#include "fx/effect_commands.h"

#include "core/trace/call_record.h"

// The effects come with their own subsystem: until then a command or a kill
// is only noted.

void FX_RunEffectCommand(const EffectCommand&) {
    TRACE_NoteCall("FX_RunEffectCommand");
}

void FX_KillInstanceEffects(Instance*, int32_t) {
    TRACE_NoteCall("FX_KillInstanceEffects");
}

#include "ui/hud_fade_groups.h"

#include "core/trace/call_record.h"

// The fade groups come with the heads-up display; until then nothing shows.
void HUD_TriggerFadeGroup(int32_t) {
    TRACE_NoteCall("HUD_TriggerFadeGroup");
}

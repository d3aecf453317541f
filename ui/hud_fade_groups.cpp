/*
 * Notes each fade request with its group number in the call trace and changes no display state.
 */
#include "ui/hud_fade_groups.h"

#include "core/trace/call_record.h"

void HUD_TriggerFadeGroup(int32_t group) {
    TRACE_NoteCallf("HUD_TriggerFadeGroup %d", group);
}

void HUD_FadeOutGroup(int32_t group) {
    TRACE_NoteCallf("HUD_FadeOutGroup %d", group);
}

void HUD_HideFadeGroup(int32_t group) {
    TRACE_NoteCallf("HUD_HideFadeGroup %d", group);
}

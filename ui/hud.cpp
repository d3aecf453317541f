#include "ui/hud.h"

#include "core/trace/call_record.h"

// The heads-up texts come with the user interface; until then there is no
// hint to show and no objective box.
void HUD_InitFadeGroups() {
    TRACE_NoteCall("HUD_InitFadeGroups");
}

void HUD_UpdateHints() {
    TRACE_NoteCall("HUD_UpdateHints");
}

void HUD_UpdateObjectives() {
    TRACE_NoteCall("HUD_UpdateObjectives");
}

void HUD_DrawObjectives() {
    TRACE_NoteCall("HUD_DrawObjectives");
}

bool HUD_IsObjectiveBoxOpen() {
    return false;
}

void HUD_StopHints() {
    TRACE_NoteCall("HUD_StopHints");
}

#include "player/targets/target_lists.h"

#include "core/trace/call_record.h"

void PLAYER_EnableTargetInstance(Instance*, bool enable) {
    TRACE_NoteCallf("PLAYER_EnableTargetInstance %d", enable ? 1 : 0);
}

void PLAYER_RemoveInstanceFromTargetLists(Instance*) {
    TRACE_NoteCall("PLAYER_RemoveInstanceFromTargetLists");
}

void PLAYER_UpdateHudMarkers() {}

void PLAYER_ResetHudMarkers() {}

void PLAYER_UpdateLookDirection(Instance*) {}

bool PLAYER_CanStartFocus() {
    return false;
}

void PLAYER_StartFocus(Instance*, int32_t duration, int32_t value) {
    TRACE_NoteCallf("PLAYER_StartFocus %d %d", duration, value);
}

void PLAYER_EndSpecialAim() {
    TRACE_NoteCall("PLAYER_EndSpecialAim");
}

bool PLAYER_IsTargetLocked() {
    return false;
}

#include "player/markup_slots.h"

#include "core/trace/call_record.h"

void PLAYER_UpdateMarkupProximity() {}

Instance* PLAYER_GetProximityWater() {
    return nullptr;
}

void PLAYER_HandleTargetNotice(const void*, PlayerData*) {
    TRACE_NoteCall("PLAYER_HandleTargetNotice");
}

void PLAYER_ApplyWeightToMarkupTarget(float) {}

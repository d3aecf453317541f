#include "player/player.h"

#include "core/trace/call_record.h"

PlayerData* g_playerData;

// The player character comes with its own subsystem; until then there is no
// player record, and these only note that they ran.

void PLAYER_CreateStateMachine() {
    TRACE_NoteCall("PLAYER_CreateStateMachine");
}

void PLAYER_PreUpdate() {
    TRACE_NoteCall("PLAYER_PreUpdate");
}

void PLAYER_RefreshWeaponMode() {
    TRACE_NoteCall("PLAYER_RefreshWeaponMode");
}

void PLAYER_RefreshEquipment() {
    TRACE_NoteCall("PLAYER_RefreshEquipment");
}

void PLAYER_DrawHud() {
    TRACE_NoteCall("PLAYER_DrawHud");
}

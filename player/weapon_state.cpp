#include "player/weapon_state.h"

#include "core/trace/call_record.h"
#include "player/player_object.h"

uint8_t g_playerWeaponChangeMark;

void PLAYER_SetWeaponState(int32_t state) {
    TRACE_NoteCallf("PLAYER_SetWeaponState %d", state);
    if (gPlayer) gPlayer->weaponState = state;
}

void PLAYER_ReleaseWeaponTarget() {
    TRACE_NoteCall("PLAYER_ReleaseWeaponTarget");
}

void PLAYER_ShowWeaponGroup(int32_t group) {
    TRACE_NoteCallf("PLAYER_ShowWeaponGroup %d", group);
}

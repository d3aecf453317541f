#include "player/weapon_state.h"

#include "core/trace/call_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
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

bool PLAYER_FireWeapon() {
    TRACE_NoteCall("PLAYER_FireWeapon");
    return false;
}

bool PLAYER_OnWeaponAnimDone(Instance*) {
    return false;
}

void PLAYER_BeginAim() {
    TRACE_NoteCall("PLAYER_BeginAim");
}

void PLAYER_EndAim() {
    TRACE_NoteCall("PLAYER_EndAim");
}

void PLAYER_PutAwayEquipment() {
    TRACE_NoteCall("PLAYER_PutAwayEquipment");
    if (gPlayer) gPlayer->weaponState = 0;
}

void PLAYER_HolsterNonWeapon(int8_t slot) {
    PlayerData* d = gPlayer;
    if (!d) return;
    if (slot == -1) slot = d->heldSlot;
    if (slot < 0 || slot >= kPlayerEquipmentSlotCount || d->weaponState == 0 || d->weaponState == 11) return;
    Instance* object = PLAYER_GetSlotInstance(slot, 0);
    if (object && !EQUIP_GetWeaponData(object)) PLAYER_SetWeaponState(11);
}

#include "player/equipment/equipment.h"

#include "core/trace/call_record.h"
#include "player/player_menu_state.h"
#include "player/player_object.h"

void PLAYER_SelectEquipment(int32_t slot) {
    TRACE_NoteCallf("PLAYER_SelectEquipment %d", slot);
}

void PLAYER_ChooseEquipmentIdle(Instance*, int32_t) {
    TRACE_NoteCall("PLAYER_ChooseEquipmentIdle");
}

void PLAYER_CycleEquipment(int32_t group, int32_t step, PlayerObject*) {
    TRACE_NoteCallf("PLAYER_CycleEquipment %d %d", group, step);
}

bool PLAYER_CanUseWeapons() {
    return false;
}

void PLAYER_GiveSlotItem(Instance*, int32_t slot, int32_t variant) {
    TRACE_NoteCallf("PLAYER_GiveSlotItem %d %d", slot, variant);
}

Instance* PLAYER_GetHeldWeapon() {
    return nullptr;
}

void PLAYER_UpdateEquipment(Instance*) {}

void PLAYER_RestoreEquipment() {}

void PLAYER_NoteEquipmentSlot(uint32_t code, int32_t slot) {
    TRACE_NoteCallf("PLAYER_NoteEquipmentSlot 0x%X %d", code, slot);
}

void PLAYER_SetSlotAmmunition(int32_t slot, int32_t count) {
    TRACE_NoteCallf("PLAYER_SetSlotAmmunition %d %d", slot, count);
}

uint32_t PLAYER_GlobalOptionWord() {
    return g_playerMenuState.optionsWord;
}

bool PLAYER_IsWeaponBusy() {
    return false;
}

bool PLAYER_IsArmedWeaponOut() {
    return false;
}

bool PLAYER_IsSlotNonWeapon(int32_t) {
    return false;
}

bool PLAYER_TestControlFlag21() {
    return gPlayer && (gPlayer->camera.controlFlags & 0x2000000);
}

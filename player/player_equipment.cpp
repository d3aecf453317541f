/*
 * Gives the rest of the program plain read and write access to one global equipment record, so
 * callers need not know its slot layout.
 */
#include "player/player_equipment.h"

// The weapon starts at -1, none, since 0 would not say that; counts and states start at 0.
PlayerEquipment g_playerEquipment = {{}, {}, -1};

int32_t PLAYER_GetSingleWeaponAmmo() {
    return g_playerEquipment.ammo[PLAYER_AMMO_SINGLE];
}

int32_t PLAYER_GetSingleWeaponReserve() {
    return g_playerEquipment.ammo[PLAYER_AMMO_SINGLE_RESERVE];
}

int32_t PLAYER_GetSecondPairAmmo() {
    return g_playerEquipment.ammo[PLAYER_AMMO_SECOND_PAIR];
}

int32_t PLAYER_GetSecondPairReserve() {
    return g_playerEquipment.ammo[PLAYER_AMMO_SECOND_PAIR_RESERVE];
}

int32_t PLAYER_GetFirstPairAmmo() {
    return g_playerEquipment.ammo[PLAYER_AMMO_FIRST_PAIR];
}

int32_t PLAYER_GetFirstPairReserve() {
    return g_playerEquipment.ammo[PLAYER_AMMO_FIRST_PAIR_RESERVE];
}

// The slot is 16 bits wide, so only values from -32768 to 32767 read back unchanged.
void PLAYER_SetSingleWeaponAmmo(int32_t value) {
    g_playerEquipment.ammo[PLAYER_AMMO_SINGLE] = int16_t(value);
}

void PLAYER_SetSingleWeaponReserve(int32_t value) {
    g_playerEquipment.ammo[PLAYER_AMMO_SINGLE_RESERVE] = int16_t(value);
}

bool PLAYER_HasEquipment(int32_t n) {
    return n >= 0 && n < 3 && g_playerEquipment.states[n] != 0;
}

int32_t PLAYER_GetCurrentWeapon() {
    return g_playerEquipment.currentWeapon;
}

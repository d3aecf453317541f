#pragma once
#include <cstdint>

// The player's equipment as the saved carried items read it: the loaded and
// reserve ammunition of the hand weapon and of the two weapon pairs, three
// equipment states and the weapon in use. Until the player's equipment
// exists these read the record below, which the tests set.
enum PlayerAmmoSlot : int32_t {
    PLAYER_AMMO_SINGLE = 0,
    PLAYER_AMMO_SINGLE_RESERVE = 1,
    PLAYER_AMMO_SECOND_PAIR = 2,
    PLAYER_AMMO_SECOND_PAIR_RESERVE = 3,
    PLAYER_AMMO_FIRST_PAIR = 4,
    PLAYER_AMMO_FIRST_PAIR_RESERVE = 5,
};
struct PlayerEquipment {
    int16_t ammo[6];         // PlayerAmmoSlot
    int32_t states[3];       // nonzero: that equipment is carried
    int32_t currentWeapon;   // -1 none
};
extern PlayerEquipment g_playerEquipment;

int32_t PLAYER_GetSingleWeaponAmmo();
int32_t PLAYER_GetSingleWeaponReserve();
int32_t PLAYER_GetSecondPairAmmo();
int32_t PLAYER_GetSecondPairReserve();
int32_t PLAYER_GetFirstPairAmmo();
int32_t PLAYER_GetFirstPairReserve();
void PLAYER_SetSingleWeaponAmmo(int32_t value);
void PLAYER_SetSingleWeaponReserve(int32_t value);
// Equipment state n (0 to 2) is set.
bool PLAYER_HasEquipment(int32_t n);
int32_t PLAYER_GetCurrentWeapon();

#pragma once
#include <cstdint>

// The player's weapon state machine as the rest of the game reaches it,
// until it exists: a state request is stored, the release of the aim and the
// locked target and a weapon group shown are noted.

// The mark the weapon selector reads and clears after a weapon change.
extern uint8_t g_playerWeaponChangeMark;

// Stores the weapon state (0 to 11) in her record.
void PLAYER_SetWeaponState(int32_t state);
// Drops the aim state and the locked target.
void PLAYER_ReleaseWeaponTarget();
// Shows the weapon models of a group on the player (noted).
void PLAYER_ShowWeaponGroup(int32_t group);

// Until the weapon state machine exists nothing is held and no weapon is
// out: a shot or an animation end finds nothing to do, the aim has nothing
// to begin or end, putting away stores state 0, and a non-weapon item is
// holstered (state 11) only while one is in use.
bool PLAYER_FireWeapon();
bool PLAYER_OnWeaponAnimDone(struct Instance* player);
void PLAYER_BeginAim();
void PLAYER_EndAim();
void PLAYER_PutAwayEquipment();
void PLAYER_HolsterNonWeapon(int8_t slot);

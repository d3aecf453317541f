#pragma once
#include <cstdint>

// The player's weapon state as the heads-up display and level code see it,
// until the player's weapons exist: the state value, which tests set, and
// the release of the aim and the locked target, which is noted.
extern int32_t g_playerWeaponState;
// The selected weapon group (-1 none) and the two equipment bytes that
// switch the heads-up display's player-state parts, which tests set too.
extern int8_t g_playerWeaponGroup;
extern int8_t g_playerEquipmentBytes[2];

// The mark the weapon selector reads and clears after a weapon change.
extern uint8_t g_playerWeaponChangeMark;

// 0 when the weapon state value is 3, else -1.
int32_t PLAYER_GetWeaponHudFlag();
// Drops the aim state and the locked target.
void PLAYER_ReleaseWeaponTarget();
// Shows the weapon models of a group on the player (noted).
void PLAYER_ShowWeaponGroup(int32_t group);

#pragma once

// What the heads-up display asks of the player until her weapons and the
// rest of her tuning exist: the low-health threshold of her object data,
// whether a weapon is out, and control flag 2 (the HUD stays up through
// cinematic fades). Tests set the values.
extern float g_playerLowHealthThreshold;
extern bool g_playerWeaponOutForHud;

float PLAYER_GetLowHealthThreshold();
bool PLAYER_IsWeaponOutForHud();
bool PLAYER_TestControlFlag2();

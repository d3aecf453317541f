#include "player/hud_queries.h"

#include "player/player_camera.h"
#include "player/weapon_state.h"

float g_playerMaxHealth = 1.0f;
float g_playerLowHealthThreshold = 0.0f;
bool g_playerWeaponOutForHud = false;

float PLAYER_GetHealth() {
    return g_playerHealth;
}

float PLAYER_GetMaxHealth() {
    return g_playerMaxHealth;
}

float PLAYER_GetLowHealthThreshold() {
    return g_playerLowHealthThreshold;
}

bool PLAYER_IsWeaponOutForHud() {
    return g_playerWeaponOutForHud;
}

bool PLAYER_TestControlFlag2() {
    const PlayerCameraData* data = PLAYER_CameraData();
    return data && (data->controlFlags & 0x2);
}

#include "player/hud_queries.h"

#include "player/player_camera.h"

float g_playerLowHealthThreshold = 0.0f;
bool g_playerWeaponOutForHud = false;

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

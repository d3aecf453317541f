#include "player/player_camera.h"

#include "player/player.h"
#include "world/instance/instance.h"

PlayerCameraData* PLAYER_CameraData() {
    return gPlayer ? &gPlayer->camera : nullptr;
}

float PLAYER_GetLockDistance() {
    return PLAYER_CameraData() ? PLAYER_CameraData()->lockDistance : 0.0f;
}

bool PLAYER_CanLook(Instance*) {
    return PLAYER_CameraData() && PLAYER_CameraData()->canLook;
}

void PLAYER_BeginLook(Instance*) {
    if (PlayerCameraData* data = PLAYER_CameraData()) ++data->lookCalls;
}

void PLAYER_EndLook(Instance*) {
    if (PlayerCameraData* data = PLAYER_CameraData()) --data->lookCalls;
}

// The look input comes with the player's look state; until then the stick
// does not turn the look view.
void PLAYER_LookInput(Instance*, float* yaw, float* pitch, void*) {
    *yaw = 0.0f;
    *pitch = 0.0f;
}

uint32_t PLAYER_GetControlFlags() {
    return gPlayer ? gPlayer->controlFlags : 0;
}

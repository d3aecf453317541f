#include "player/player_camera.h"

#include "core/math/angles.h"
#include "player/player.h"
#include "world/instance/instance.h"

PlayerCameraData* PLAYER_CameraData() {
    return gPlayer ? &gPlayer->camera : nullptr;
}

float PLAYER_GetLockDistance() {
    return PLAYER_CameraData() ? PLAYER_CameraData()->lockDistance : 0.0f;
}

Instance* PLAYER_GetWeaponTargetInstance() {
    return PLAYER_CameraData() ? PLAYER_CameraData()->weaponTarget : nullptr;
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

// The bend of her three spine segments comes with the camera look hooks,
// which name them; the heading share turns her now.
void PLAYER_TwistSpine(Instance* instance, const PlayerSpineTwist& twist) {
    if (!instance || !twist.headingShare) return;
    instance->rotation.z = MATH_WrapAngle2Pi(instance->rotation.z + *twist.headingShare);
}

uint32_t PLAYER_GetControlFlags() {
    return gPlayer ? gPlayer->controlFlags : 0;
}

#include "player/player_camera.h"

#include "core/math/angles.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/player.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"

PlayerCameraData* PLAYER_CameraData() {
    return gPlayer ? &gPlayer->camera : nullptr;
}

float PLAYER_GetLockDistance() {
    return PLAYER_CameraData() ? PLAYER_CameraData()->lockDistance : 0.0f;
}

namespace {

constexpr uint32_t kQueryKind = 1;
constexpr uint64_t kKindPlayer = 0x1;
constexpr uint32_t kMessageLook = 0x100009;
// The frame-flags bit under which her frame leaves the look free.
constexpr uint32_t kFrameLookFree = 0x4;
constexpr int32_t kDirectionActions[] = {1, 2, 3, 4};

bool IsPlayer(Instance* instance) {
    return instance && (INSTANCE_Query(instance, kQueryKind) & kKindPlayer);
}

bool DirectionHeld() {
    const ActionMap* map = PAD_GetActionMap(0);
    if (!map) return false;
    for (int32_t action : kDirectionActions)
        if (map->GetAction(action).flags & ACTION_HELD) return true;
    return false;
}

}  // namespace

bool PLAYER_CanStartLook(Instance* instance) {
    if (!IsPlayer(instance) || !gPlayer) return false;
    if ((gPlayer->touchFlags & kFrameLookFree) && (!g_playerInputEnabled || !DirectionHeld()) && gPlayer->viewAllowed)
        return true;
    const int32_t base = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    return base == 5 || base == 6 || base == 17 || base == 21;
}

void PLAYER_StartLook(Instance* instance) {
    if (!IsPlayer(instance)) return;
    INSTANCE_Post(instance, kMessageLook, 1);
}

void PLAYER_EndLook(Instance* instance) {
    if (!IsPlayer(instance)) return;
    INSTANCE_Post(instance, kMessageLook, 0);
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

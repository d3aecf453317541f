#include "player/player_camera.h"

#include "core/math/angles.h"
#include "player/player.h"
#include "world/instance/instance.h"

namespace {

constexpr uint32_t kControlFlag29 = 1u << 29;

}  // namespace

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

bool PLAYER_TestControlFlag29() {
    const PlayerCameraData* data = PLAYER_CameraData();
    return data && (data->controlFlags & kControlFlag29);
}

Instance* const* PLAYER_GetTargetList(int32_t category, int32_t* count) {
    PlayerCameraData* data = PLAYER_CameraData();
    *count = 0;
    if (!data || category < 0 || category >= kPlayerTargetCategories) return nullptr;
    PlayerTargetList& list = data->targets[category];
    *count = list.count < 0 ? 0 : list.count > kPlayerTargetsPerCategory ? kPlayerTargetsPerCategory : list.count;
    return list.items;
}

void PLAYER_GetCandidateAimPoint(Vector* out, const Instance* candidate) {
    if (!candidate || (candidate->flags & INSTANCE_FLAG_HIDDEN)) return;
    *out = candidate->position;
}

bool PLAYER_IsCandidateVisible(const Vector& origin, const Vector& point, const Instance* candidate) {
    const PlayerCameraData* data = PLAYER_CameraData();
    return !data || !data->candidateVisible || data->candidateVisible(origin, point, candidate);
}

#include "player/states/state_routines.h"

#include "core/util/random.h"
#include "player/player_object.h"
#include "world/instance/instance.h"

namespace {
// Instance flags 0x20, 0x400000 and 0x800000 end a hold.
constexpr uint32_t kNotHoldable = INSTANCE_FLAG_DEAD | INSTANCE_FLAG_LITE | INSTANCE_FLAG_RECORD_DEATH;
}  // namespace

Instance* PLAYER_GetGrabbedObject() {
    if (!gPlayer || !gPlayer->heldInstance) return nullptr;
    if (gPlayer->heldInstance->flags & kNotHoldable) {
        gPlayer->heldInstance = nullptr;
        return nullptr;
    }
    return gPlayer->heldInstance;
}

bool g_playerGrabbedTargetable;

bool PLAYER_IsGrabbedObjectTargetable(const Instance* object) {
    return object && g_playerGrabbedTargetable;
}

bool PLAYER_TestAnimCondition55() {
    return false;
}

float PLAYER_GetTuningCurveValue(float) {
    return 0.0f;
}

void PLAYER_PushAttackTarget(Instance*, Instance*, float, int32_t) {}

float PLAYER_RandomUnit() {
    return float(g_randomGenerator.Next() & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

int32_t PLAYER_RandomRange(int32_t low, int32_t high) {
    if (high <= low) return low;
    return low + int32_t(g_randomGenerator.Next() % uint32_t(int64_t(high) - low + 1));
}

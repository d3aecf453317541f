#include "camera/shadow_list.h"

#include "world/instance/instance.h"
#include "world/units/object_format.h"

ShadowList g_shadowList;

namespace {

constexpr uint32_t kNoShadowFlags2 = INSTANCE_FLAG2_CARRIED | INSTANCE_FLAG2_ATTACHED;

}  // namespace

void SPLINE_ResetCountedList(ShadowList* list) {
    list->count = 0;
}

// The lights that throw the shadows come with the shadow projections; until
// then the instance takes one place of the list.
void SHADOW_GatherInstanceLights(Instance* instance) {
    if (instance->object->shadowByte == 0xFF || (instance->flags & INSTANCE_FLAG_HIDDEN) ||
        (instance->flags2 & kNoShadowFlags2) || (instance->flags3 & INSTANCE_FLAG3_NAV_AGENT))
        return;
    if (g_shadowList.count < kShadowProjectionLimit) g_shadowList.instances[g_shadowList.count++] = instance;
}


#include "camera/shadow_list.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

ShadowList* g_shadowList;

namespace {

constexpr uint32_t kNoShadowFlags2 = INSTANCE_FLAG2_CARRIED | INSTANCE_FLAG2_ATTACHED;

}  // namespace

// The lights that throw the shadows come with the shadow projections; until
// then the instance takes one place of the list.
void SHADOW_GatherInstanceLights(Instance* instance) {
    ShadowList* list = g_shadowList;
    if (!list || instance->object->shadowByte == 0xFF || (instance->flags & INSTANCE_FLAG_HIDDEN) ||
        (instance->flags2 & kNoShadowFlags2) || (instance->flags3 & INSTANCE_FLAG3_NAV_AGENT))
        return;
    if (list->count < kShadowProjectionLimit) list->projections[list->count++].instance = instance;
}

// Shadow projections are drawn by the renderer, which does not exist yet.
void SHADOW_DrawList(ShadowList*) {
    TRACE_NoteCall("SHADOW_DrawList");
}

void SPLINE_ResetCountedList(ShadowList* list) {
    if (list) list->count = 0;
}

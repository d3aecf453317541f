#include "render/port/projected_shadows.h"

#include "anim/shadow_projector.h"
#include "core/trace/call_record.h"

namespace {

struct TerrainReceiver {
    const void* leafChain;
    uint32_t casterMask;
    const void* group;
    const void* unit;
};
struct ObjectReceiver {
    const void* object;
    const void* meshData;
    uint32_t casterMask;
};

struct Receivers {
    TerrainReceiver terrain[kShadowReceiverLimit];
    uint32_t terrainCount;
    ObjectReceiver objects[kShadowReceiverLimit];
    uint32_t objectCount;
    uint32_t maskUnion;
};
Receivers s_receivers;

}  // namespace

void GFX_ResetShadowReceivers() {
    s_receivers.terrainCount = s_receivers.objectCount = 0;
    s_receivers.maskUnion = 0;
}

bool GFX_AddTerrainShadowReceiver(const void* leafChain, uint32_t casterMask, const void* group, const void* unit) {
    if (s_receivers.terrainCount >= kShadowReceiverLimit) return false;
    s_receivers.terrain[s_receivers.terrainCount++] = TerrainReceiver{leafChain, casterMask, group, unit};
    s_receivers.maskUnion |= casterMask;
    return true;
}

bool GFX_AddObjectShadowReceiver(const void* object, const void* meshData, uint32_t casterMask) {
    if (s_receivers.objectCount >= kShadowReceiverLimit) return false;
    s_receivers.objects[s_receivers.objectCount++] = ObjectReceiver{object, meshData, casterMask};
    s_receivers.maskUnion |= casterMask;
    return true;
}

uint32_t GFX_GetShadowReceiverMask() {
    return s_receivers.maskUnion;
}
uint32_t GFX_GetTerrainShadowReceiverCount() {
    return s_receivers.terrainCount;
}
uint32_t GFX_GetObjectShadowReceiverCount() {
    return s_receivers.objectCount;
}

void GFX_DrawUnitShadows(const ShadowProjectorList*) {
    TRACE_NoteCall("GFX_DrawUnitShadows");
}

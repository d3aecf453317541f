#include "physics/physics_queries.h"

#include "world/instance/instance.h"

namespace {

Instance* const* s_scripted;
int32_t s_scriptedCount;

bool Inside(const Vector& p, const Vector& boxMin, const Vector& boxMax) {
    return p.x >= boxMin.x && p.x <= boxMax.x && p.y >= boxMin.y && p.y <= boxMax.y && p.z >= boxMin.z &&
           p.z <= boxMax.z;
}

}  // namespace

// The broad phase holds nothing until the physics world exists; a test's
// objects overlap a box when their instance stands in it.
int32_t PHYS_QueryBox(const Vector& boxMin, const Vector& boxMax, Instance** out, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; i < s_scriptedCount && n < capacity; ++i)
        if (Inside(s_scripted[i]->position, boxMin, boxMax)) out[n++] = s_scripted[i];
    return n;
}

void PHYS_ScriptBroadPhase(Instance* const* instances, int32_t count) {
    s_scripted = instances;
    s_scriptedCount = instances ? count : 0;
}

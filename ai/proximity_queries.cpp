#include "ai/proximity_queries.h"

namespace {

const Vector* s_scripted;
int32_t s_scriptedCount;

}  // namespace

// The proximity set is empty until the AI exists, except for what a test
// puts in it.
bool AI_ProximityOccupied(const Vector& point, float radius, float height) {
    for (int32_t i = 0; i < s_scriptedCount; ++i) {
        const Vector& p = s_scripted[i];
        const float dx = p.x - point.x;
        const float dy = p.y - point.y;
        if (dx * dx + dy * dy <= radius * radius && p.z >= point.z && p.z <= point.z + height) return true;
    }
    return false;
}

void AI_ScriptProximity(const Vector* positions, int32_t count) {
    s_scripted = positions;
    s_scriptedCount = positions ? count : 0;
}

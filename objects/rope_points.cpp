#include "objects/rope_points.h"

#include <cstring>

#include "world/instance/instance_messages.h"

namespace {

constexpr uint32_t kQueryRopeEnds = 219;

}  // namespace

bool ROPE_GetEndPoints(Instance* rope, Vector* a, Vector* b) {
    const uint32_t answer = uint32_t(INSTANCE_Query(rope, kQueryRopeEnds));
    if (!answer) return false;
    const Vector* ends = reinterpret_cast<const Vector*>(uintptr_t(answer));
    *a = ends[0];
    *b = ends[1];
    return true;
}

/*
 * Asks the rope's class for its proxy by message and hands it to the overload that computes the
 * ends. Without a proxy, a and b keep their old values.
 */
#include "objects/rope_points.h"

#include "physics/rope_proxy.h"
#include "world/instance/instance_messages.h"

namespace {

constexpr uint32_t kQueryRopeProxy = 219;

}  // namespace

bool ROPE_GetEndPoints(Instance* rope, Vector* a, Vector* b) {
    const auto* proxy = reinterpret_cast<const RopeProxy*>(uintptr_t(INSTANCE_Query(rope, kQueryRopeProxy)));
    if (!proxy) return false;
    ROPE_GetEndPoints(proxy, a, b);
    return true;
}

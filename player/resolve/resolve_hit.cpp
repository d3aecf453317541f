/*
 * Copies the payload's reaches, depth and slope limit into a ground probe request, runs the probe
 * and writes the ground it found back into the same payload.
 */
#include "player/resolve/resolve_hit.h"

#include "player/world/ground_probe.h"
#include "world/instance/instance.h"

uint32_t PLAYER_ResolveHitOnObject(Instance* instance, void* action, int32_t mode, float weight,
                                   int32_t hitSource, int32_t) {
    auto* payload = static_cast<ActionPayload*>(action);
    if (!instance || !payload) return 0;
    GroundProbeRequest request{};
    request.up = float(payload->up);
    request.reach = float(payload->reach);
    request.depth = float(payload->depth);
    request.slopeLimit = payload->slopeLimit;
    const uint32_t result = CHAR_ProbeGround(instance, &request, uint32_t(mode), weight, uint32_t(hitSource));
    const bool ground = result & kGroundSupports;
    // Both outputs are overwritten after each probe, so no ground from an earlier call remains
    // when the support bit is clear.
    payload->instance = ground ? request.groundInstance : nullptr;
    payload->contact = ground ? request.groundNormal : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return result;
}

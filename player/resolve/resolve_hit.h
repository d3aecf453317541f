#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;

// The action payload MSG_PushAction builds: the reach above and below the
// instance, the slope limit and the depth the probe reaches at least. The
// resolver writes back what it stood the instance on and that ground's
// normal (the contact words).
struct ActionPayload {
    Ptr32<Instance> instance;  // 0: the caller; on return the ground touched, or null
    int32_t up;                // 4
    int32_t reach;             // 8
    float slopeLimit;          // 12
    int32_t depth;             // 16
    int32_t spare[3];          // 20
    Vector contact;            // 32: the ground's normal, zero without ground
};
static_assert(sizeof(ActionPayload) == 48);
static_assert(offsetof(ActionPayload, slopeLimit) == 12);
static_assert(offsetof(ActionPayload, contact) == 32);

// The ground and movement resolver of instances other than the heroine's
// own step (settling objects, enemies' ground probe, the heroine's obstacle
// test on a rope): the character ground probe with the payload's reaches,
// `mode` its call flags and `weight` the press on the ground. It may move
// the instance onto the floor found and records the floor's normal in the
// instance's ground normal. The result word is the probe's: bit 0 the
// instance touches ground, 0x10000 a carrier moved it (the segments are
// moved already), 0x100000 the ground is steep or pressed. A null payload
// resolves nothing.
uint32_t PLAYER_ResolveHitOnObject(Instance* instance, void* action, int32_t mode, float weight,
                                   int32_t hitSource, int32_t);

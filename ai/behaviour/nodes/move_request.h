#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "world/instance/instance.h"

// A tactical move as the move selector (row 28) takes it, in the
// descriptor's field order. Both limits are always -1.0; the defaults are
// those most moves ask for.
struct BTMoveArgs {
    Vector from;
    Vector to;
    int32_t fromArea = 0;
    int32_t toArea = 0;
    const void* style = nullptr;
    InstanceRef handle1{nullptr, 0};
    InstanceRef handle2{nullptr, 0};
    InstanceRef handle3{nullptr, 0};
    int32_t moveCode = 0;
    uint8_t flags[5] = {0, 1, 1, 0, 1};
    float urgency = -1.0f;
    float side = 0.0f;
    int16_t holdTime = -1;
};

// Requests row 28 with the move; true when the machine took it.
bool BT_RequestMove(Instance* instance, const BTMoveArgs& move);
// Sets channel 0's accept-any-priority flag unless it holds a state of
// priority 5 or more, so an ordered move can displace what runs.
void BT_ApplyChannelOverride(Instance* instance);

#pragma once
#include "core/math/vector.h"

// What the follow module's ground probe answers.
struct GroundProbeResult {
    bool found;
    bool surfaceFlag;  // the ground's surface carries flag 0x100000
    Vector normal;     // the contact data of the probe
};

// Line queries that decide whether a side of the enemy stands on ground.
// A side offset is tested only beyond this (absolute) value.
constexpr int32_t kGroundSideMinimum = 50;

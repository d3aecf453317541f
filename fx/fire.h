#pragma once
#include <cstdint>

struct Instance;

// The fire effect of burning objects: its primitives carry key 1025.
constexpr int32_t kFireEffectKey = 1025;
// Starts the fire on one segment of the instance.
void FX_StartSegmentFire(Instance* instance, int32_t zero, int32_t segment, int32_t minusOne);
// Kills the instance's fire primitives.
void FX_KillFire(Instance* instance);

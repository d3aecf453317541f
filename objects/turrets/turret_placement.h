#pragma once
#include <cstddef>
#include <cstdint>

struct Instance;

// A turret's placement record (intro data of kind 18): the model settings,
// a starting turn of yaw and pitch, and whether it starts armed.
struct TurretPlacement {
    uint8_t modelSettings[24];
    float yaw;      // 24
    float pitch;    // 28
    int32_t armed;  // 32: negative, it starts disarmed
};
static_assert(sizeof(TurretPlacement) == 36);
static_assert(offsetof(TurretPlacement, armed) == 32);
constexpr uint32_t kIntroBlockTurret = 18;

void PHYSOB_TurretIntroData(Instance* instance, void* placement);

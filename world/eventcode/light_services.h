#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The level's directional light, which level code aims and switches. While
// its intensity is not 0 every lit instance gets an extra light placed 22
// direction lengths away from it (the direction is 1024 long), with that
// intensity and a range of 40000.
struct LevelLight {
    Vector direction;
    int32_t intensity;  // 0: off
};

extern LevelLight g_levelLight;

// Degrees: heading 0 points along +x and 90 along +y; pitch 90 straight up.
void EVENT_SetLightDirection(int32_t heading, int32_t pitch);
void EVENT_SetLightIntensity(int32_t intensity);
// Takes three values and does nothing.
void EVENT_SetLightRamp(int32_t a, int32_t b, int32_t c);

// The extra light an instance at a position gets; false while the light is
// off.
struct LevelLightPlacement {
    Vector position;
    int32_t intensity;
    float range;
};
bool EVENT_PlaceLevelLight(const Vector& instancePosition, LevelLightPlacement* out);

/*
 * Keeps one light for the whole level in g_levelLight. The direction and intensity services write
 * it independently, in either order, and EVENT_PlaceLevelLight reads it to derive a light for one
 * instance.
 */
#include "world/eventcode/light_services.h"

#include <cmath>

LevelLight g_levelLight;

namespace {

constexpr float kDirectionLength = 1024.0f;
constexpr float kLightDistance = 22.0f;  // in direction lengths
constexpr float kLightRange = 40000.0f;
constexpr float kRadiansPerDegree = 6.2831855f / 360.0f;

}  // namespace

void EVENT_SetLightDirection(int32_t heading, int32_t pitch) {
    const float h = float(heading) * kRadiansPerDegree;
    const float p = float(pitch) * kRadiansPerDegree;
    // The cosine of the pitch shrinks the horizontal part, so the length stays 1024 at any angle.
    // Heading 90 with pitch 0 gives about (0, 1024, 0).
    g_levelLight.direction = Vector(std::cos(p) * std::cos(h) * kDirectionLength,
                                    std::cos(p) * std::sin(h) * kDirectionLength, std::sin(p) * kDirectionLength);
}

void EVENT_SetLightIntensity(int32_t intensity) {
    g_levelLight.intensity = intensity;
}

void EVENT_SetLightRamp(int32_t, int32_t, int32_t) {}

bool EVENT_PlaceLevelLight(const Vector& instancePosition, LevelLightPlacement* out) {
    // With the light off, out is left unwritten, so callers must test the result.
    if (g_levelLight.intensity == 0) return false;
    const Vector& d = g_levelLight.direction;
    // The offset is 22 * 1024 = 22528 units, well inside the range of 40000; w comes from the
    // instance.
    out->position = Vector(instancePosition.x + kLightDistance * d.x, instancePosition.y + kLightDistance * d.y,
                           instancePosition.z + kLightDistance * d.z, instancePosition.w);
    out->intensity = g_levelLight.intensity;
    out->range = kLightRange;
    return true;
}

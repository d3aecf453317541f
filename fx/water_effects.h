#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "fx/effect_commands.h"

struct EffectRecord;
struct Instance;
struct ObjectModel;
struct ProbeResult;

// Water effects of the "waterfx" object (bubbles rising to the surface and
// the ring they leave, ripples, the disturbances moving instances make on
// water), footprints, the weapon flashes, the simple record starter and the
// random point on a model's surface.

// The screen splash (g_screenSplash): water and wet ground raise its level
// (0 to 32), dry footprints use it up. The level raised to `level`, stamped
// now.
void FX_RaiseScreenSplash(int32_t level);

// A bubble's tuning, given by the caller.
struct BubbleTuning {
    int16_t driftLimit;  // ticks it drifts sideways
    int16_t minScale;    // 1/4096: smaller ones burst
    int16_t ringMinScale;  // 1/4096: larger ones leave a ring at the surface
    int16_t riseBase, riseRange;
    int16_t shrinkBase, shrinkRange;  // 1/8192 per tick
    int16_t startBase, startRange;    // 1/4096
    int16_t frameCount;               // bubble frames of the waterfx object's model 2
};

// Records of a bubble: its surface height and rise limit in `offset` x and
// y, the drift limit, the minimum and ring scales (1/4096) and the ticks it
// has drifted in `trailValues` 0 to 3.
void FX_StartBubble(const Vector& position, const Vector& velocity, const Vector& acceleration, float surfaceHeight,
                    const BubbleTuning& tuning);
void FX_UpdateBubble(EffectRecord* record, int32_t frames, int32_t ticks);
void FX_UpdateSplashRing(EffectRecord* record, int32_t frames, int32_t ticks);
void FX_StartRipple(Instance* instance);
void FX_UpdateRipple(EffectRecord* record, int32_t frames, int32_t ticks);
void FX_UpdateWaterContact(Instance* instance);

// Material codes of ground.
constexpr int32_t kMaterialWater = 2;
constexpr int32_t kMaterialWaterDeep = 3;
// A footprint where the probe under the foot hit ground, chosen by the
// ground material the probe carries; foot 107 is the mirrored print.
void FX_AddFootprint(const Vector& position, const ProbeResult& probe, float angle, int32_t foot);
// The foot placement's name for it: the face is the probe's own hit face,
// whose material the probe already carries.
inline void FX_SpawnSurfaceMark(const Vector& point, const ProbeResult& probe, float heading, const void* /*face*/,
                                int32_t segment) {
    FX_AddFootprint(point, probe, heading, segment);
}
void FX_StartWeaponFlash(Instance* instance, int32_t segment, int32_t secondSegment, int32_t lifetime);

// A record at rest or moving, fading over its lifetime (frames); a texture
// below 0 draws untextured, else it is frame `texture` of the general
// effects object's model 0. Null when none is free.
EffectRecord* FX_StartSimpleRecord(const Vector& position, const Vector* velocity, const Vector* acceleration,
                                   int32_t shrink, uint32_t colour, int32_t size, int32_t lifetime, int32_t texture);
// A random point of the model's triangles on the instance, where the
// picked triangle faces up; false otherwise.
bool FX_RandomModelSurfacePoint(const ObjectModel* surface, Instance* instance, Vector* out);

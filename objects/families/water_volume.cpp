/*
 * Gives a body of still water its class data and answers questions about it. Init copies the
 * surface height and the swim rule from the object's data block into a zeroed record; the lookups
 * reach that record through the same family check, so an instance of another family yields null or
 * false.
 */
#include "objects/families/water_volume.h"

#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "world/game_tracker.h"
#include "core/resources/section_bounds.h"
#include "world/instance/instance.h"

namespace {

const WaterVolumeData* Data(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kPhysobWaterVolume)
               ? reinterpret_cast<const WaterVolumeData*>(instance->objectBlock)
               : nullptr;
}

}  // namespace

void PHYSOB_WaterVolumeInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    const WaterVolumeData* data = Data(instance);
    if (!data) return;
    auto* record = static_cast<WaterVolumeRecord*>(MEM_Alloc(sizeof(WaterVolumeRecord)));
    if (!record) return;
    memset(static_cast<void*>(record), 0, sizeof(WaterVolumeRecord));
    record->surfaceHeight = data->surfaceHeight;
    record->noSwim = data->noSwim;
    instance->classData = record;
}

void PHYSOB_WaterVolumeProcess(Instance*, GameTracker*) {}

uint64_t PHYSOB_WaterVolumeQuery(Instance*, uint32_t code) {
    // Still water harms no one; every other question has no answer.
    (void)code;
    return 0;
}

void PHYSOB_CheckWaterVolumeData(const SectionBounds& bounds, const WaterVolumeData* data) {
    if (!std::isfinite(data->surfaceHeight)) bounds.Fail("water volume's surface height", "is not a finite number");
}

// Hands back classData as it stands, so callers must still test for null even when the family
// matches.
const WaterVolumeRecord* WATER_GetRecord(const Instance* volume) {
    return Data(volume) ? static_cast<const WaterVolumeRecord*>(volume->classData) : nullptr;
}

bool WATER_IsNoSwim(const Instance* volume) {
    const WaterVolumeRecord* record = WATER_GetRecord(volume);
    return record && record->noSwim != 0;
}

Vector WATER_GetCurrentAt(const Instance*, const Vector&) {
    return Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

float WATER_GetWaveOffsetAt(const Instance*, const Vector&) {
    return 0.0f;
}

void WATER_ApplyBob(Instance* instance, float* phase, float depth, float rate, float amplitude) {
    if (!instance || !phase) return;
    *phase += g_gameTracker.timeMult * rate * 4.0f;
    // Subtracting keeps the overshoot: 4100 becomes 4, not 0.
    if (*phase > 4096.0f) *phase -= 4096.0f;
    // The phase has already moved on, so it keeps running while the body is at the surface.
    if (depth >= 0.0f) return;
    const float deep = depth < -3072.0f ? -3072.0f : depth;
    // Both factors are negative, so the product is positive: depth -1536 with amplitude 10 gives 5
    // before the cosine.
    instance->position.z += deep * amplitude * (-1.0f / 3072.0f) * cosf(*phase / 4096.0f);
}

#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "objects/physical_objects.h"

class SectionBounds;
struct GameTracker;

// Family 33: a body of water the heroine swims in. What the world needs of
// it so far: its surface height, whether she may swim in it, and calm water
// (no current, no waves, no harm). Its class data is a WaterVolumeRecord,
// never a physical-object header: the surface height is the record's first
// word, where PHYSOB_GetWaterSurfaceHeight reads it.

// The object's data block.
struct WaterVolumeData {
    PhysObData head;
    float surfaceHeight;  // 8: world height of the surface
    uint8_t noSwim;       // 12: set, she sinks instead of swimming
    uint8_t spare13[3];
};
static_assert(sizeof(WaterVolumeData) == 16);
static_assert(offsetof(WaterVolumeData, surfaceHeight) == 8);
static_assert(offsetof(WaterVolumeData, noSwim) == 12);

// The instance's class data.
struct WaterVolumeRecord {
    float surfaceHeight;
    uint8_t noSwim;
};
static_assert(offsetof(WaterVolumeRecord, surfaceHeight) == 0);

// What query 238 asks: the damage the water deals a frame.
constexpr uint32_t kQueryWaterDamage = 238;

void PHYSOB_WaterVolumeInit(Instance* instance, GameTracker* tracker);
void PHYSOB_WaterVolumeProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_WaterVolumeQuery(Instance* instance, uint32_t code);
// The surface height must be a finite number.
void PHYSOB_CheckWaterVolumeData(const SectionBounds& bounds, const WaterVolumeData* data);

// The record of a water volume instance, or null for anything else.
const WaterVolumeRecord* WATER_GetRecord(const Instance* volume);
// Whether she may not swim in it (false for no volume).
bool WATER_IsNoSwim(const Instance* volume);
// The pull of the water at a point: still water pulls nowhere.
Vector WATER_GetCurrentAt(const Instance* volume, const Vector& point);
// The wave height at a point: still water has none.
float WATER_GetWaveOffsetAt(const Instance* volume, const Vector& point);
// Bobs a body that lies depth below the surface (nothing at or above it):
// the phase (4096ths of a cycle) runs at rate × 4 a frame and the height
// swings by up to amplitude, more the deeper the body lies, to 3072 down.
void WATER_ApplyBob(Instance* instance, float* phase, float depth, float rate, float amplitude);

#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "objects/physical_objects.h"
#include "world/instance/instance.h"
#include "world/units/unit_format.h"

struct CollisionGeometry;
struct MarkupLink;
class SectionBounds;

// Family 33: a body of water, the box of its intro's level markup filled
// from the bottom up to a surface scripts raise and lower. It lifts and
// drags the bodies inside, pushes them with a current that runs from one
// unit marker to another, ripples with waves, may harm for a while, and
// tells every instance inside whether it is under water or at the surface.

// The placement's extra record (intro kind 13), offsets from the start of
// the payload.
struct WaterPlacement {
    uint8_t modelSettings[14];
    int16_t floatingIntro;  // 14: an object whose height follows the level; <= 0 none
    uint8_t spare16[8];
    float startLevel;       // 24: > 0 above the bottom, < 0 current-only water, 0 keep
    int16_t markerA;        // 28: the current's source; <= 0 none
    int16_t markerB;        // 30: its sink
    float strength;         // 32
    float radius;           // 36: beyond it the current falls off; <= 0 never
    int16_t waveAmplitude;  // 40
    int16_t wavePeriod;     // 42: 0 no waves
    float waveLength;       // 44
    int16_t noSwim;         // 48: set, she sinks instead of swimming
    uint16_t flags;         // 50: kWaterCurrentHorizontal
};
static_assert(sizeof(WaterPlacement) == 52);
static_assert(offsetof(WaterPlacement, floatingIntro) == 14);
static_assert(offsetof(WaterPlacement, startLevel) == 24);
static_assert(offsetof(WaterPlacement, markerA) == 28);
static_assert(offsetof(WaterPlacement, waveAmplitude) == 40);
static_assert(offsetof(WaterPlacement, noSwim) == 48);
static_assert(offsetof(WaterPlacement, flags) == 50);
constexpr uint16_t kWaterCurrentHorizontal = 0x1;

struct WaterRecord {
    PhysObHeader header;
    float base;    // the box's bottom
    float top;     // the box's top
    float level;   // the surface
    float target;  // where the surface is going
    float rate;    // units a frame of 1/30 s, signed
    int16_t markerA, markerB;
    float strength;
    float radius;
    float waveAmplitude;
    float waveFactor;  // 188.49556 / period, 0 for none
    float waveLength;
    uint32_t flags;  // kWaterCurrentHorizontal
    float density, linearDrag, angularDrag;
    Vector markerPositionA, markerPositionB;
    CollisionGeometry* geometry;
    InstanceRef floating;  // the object riding the surface, once found
    int16_t floatingIntro;
    int16_t harmValue;
    float harmTime;  // frames
    int16_t noSwim;  // the placement's +48
    int16_t framesSinceMove;  // -1 until it first moves, at most 30000
    uint8_t currentOnly;
    MarkupLink* markup;
    float restLevel;  // where the surface last stood still, for the trace
};


void PHYSOB_WaterInit(Instance* instance, GameTracker* tracker);
void PHYSOB_WaterIntroData(Instance* instance, void* placement);
// The current at a point, in units a second.
void PHYSOB_WaterCurrentAt(Vector* out, const Instance* water, const Vector& position);
// The surface's wave displacement at a point, in [-amplitude, 0].
float PHYSOB_WaterWaveAt(const Instance* water, const Vector& position);
float PHYSOB_WaterGeomHalfHeight(const CollisionGeometry* geometry);
void PHYSOB_WaterResolveMarkers(Instance* instance);
void PHYSOB_WaterBuild(Instance* instance);
void PHYSOB_WaterProcess(Instance* instance, GameTracker* tracker);
void PHYSOB_WaterAffectObjects(Instance* instance);
uint64_t PHYSOB_WaterQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_WaterState(Instance* instance, MessagePair* message);

// The record of a water volume, or null for anything else.
const WaterRecord* PHYSOB_WaterRecordOf(const Instance* instance);
// Whether she may not swim in it (false for no water).
bool WATER_IsNoSwim(const Instance* volume);
// Bobs a body that lies depth below the surface (nothing at or above it):
// the phase (4096ths of a cycle) runs at rate × 4 a frame and the height
// swings by up to amplitude, more the deeper the body lies, to 3072 down.
void WATER_ApplyBob(Instance* instance, float* phase, float depth, float rate, float amplitude);

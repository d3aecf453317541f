#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// The light records of unit data and of the general bank: a unit's scene
// lights with the grid that finds them by position, its ambient and
// colour-scale bytes, and the global light sets. Model lighting gathers
// them into spherical harmonics (world/instance/instance_lighting.h).

// How a light shines, shared by scene lights and the lights of a light set.
struct LightShape {
    uint8_t colour[3];     // 0
    uint8_t flags;         // 3: LIGHT_SPOT_MASK, LIGHT_ENABLED, LIGHT_OFF
    uint16_t intensity;    // 4: 4096 = 1
    int16_t innerCone;     // 6: cosine in 1/4096
    int16_t direction[3];  // 8: spot direction in 1/4096
    int16_t outerCone;     // 14: cosine in 1/4096
    int16_t id;            // 16
    uint8_t spare18[2];
};
static_assert(sizeof(LightShape) == 20);

// Flag bits of a light: a spot type in the low three bits (0 a point
// light), enabled, and switched off.
constexpr uint8_t LIGHT_SPOT_MASK = 0x07;
constexpr uint8_t LIGHT_ENABLED = 0x08;
constexpr uint8_t LIGHT_OFF = 0x20;

// A scene light of a unit (36 bytes); its position is relative to the
// unit's origin, so it moves with the unit.
struct UnitSceneLight {
    float position[3];  // 0
    float radius;       // 12
    LightShape shape;   // 16
};
static_assert(sizeof(UnitSceneLight) == 36);
static_assert(offsetof(UnitSceneLight, shape) == 16);

// The light grid: 32 by 32 cells of 4096 units covering -65536 to 65535 in x
// and y around the unit's origin. A cell is null (no lights) or a list of
// 16-bit entries ending with 0xFFFF: bits 0 to 13 index the unit's scene
// lights, bit 15 marks a light that only throws shadows, bit 14 one that
// throws them on instances of other units too.
constexpr int32_t kLightGridCells = 32;
constexpr int32_t kLightGridCellSize = 4096;
constexpr int32_t kLightGridHalfExtent = kLightGridCells * kLightGridCellSize / 2;
constexpr uint16_t kLightGridEnd = 0xFFFF;
constexpr uint16_t kLightGridShadowOnly = 0x8000;
constexpr uint16_t kLightGridOtherUnits = 0x4000;
constexpr uint16_t kLightGridIndexMask = 0x3FFF;
struct UnitLightGrid {
    Ptr32<uint16_t> cells[kLightGridCells * kLightGridCells];  // row-major, y rows of x cells
};
static_assert(sizeof(UnitLightGrid) == 4096);

// A light of a light set: integer position, otherwise like a scene light.
struct GlobalLight {
    int32_t position[3];  // 0
    float radius;         // 12
    LightShape shape;     // 16
};
static_assert(sizeof(GlobalLight) == 36);

// A light set: its lights weigh between its two values by how bright the
// other lights made a model (the first value for very dark or very bright,
// the second for the middle).
struct GlobalLightSet {
    int32_t count;
    float values[2];            // 4: first, second
    Ptr32<GlobalLight> lights;  // 12
};
static_assert(sizeof(GlobalLightSet) == 16);

// A unit's lighting record, reached from its level record.
struct UnitLighting {
    int32_t lightCount;            // 0
    Ptr32<UnitSceneLight> lights;  // 4
    Ptr32<UnitLightGrid> grid;     // 8, or null
    uint8_t ambient[2][3];         // 12: for effect-lit and mode-1 models, for the others
    uint8_t colourScale[3];        // 18: 128 = 1
    uint8_t spare21[3];
    Ptr32<GlobalLightSet> lightSet;  // 24: the unit's light set, or null
    uint8_t spare28[4];
};
static_assert(sizeof(UnitLighting) == 32);
static_assert(offsetof(UnitLighting, ambient) == 12);
static_assert(offsetof(UnitLighting, lightSet) == 24);

// A unit's water plane, in which instances that ask for it are mirrored; a
// height of kWaterHeightNone stands for none.
struct UnitWaterPlane {
    float height;
    uint8_t spare4[12];
};
static_assert(sizeof(UnitWaterPlane) == 16);
constexpr float kWaterHeightNone = -16384000.0f;

#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/memory/ptr32.h"

// What the fixed path draws of a unit (offsets of our own): the terrain
// groups that geometry groups point at, their sphere trees and materials,
// the unit's terrain vertices and colour ramps, and the models of the
// unit's instance records (the 240-byte terrain objects).

struct TextureScrollList;
struct TextureFrameList;

// 20-byte short vertices: position in group units, the fourth word holding
// the wave phase (low byte, 0 to 7) and fraction (high byte) of long
// vertices; colour 0xAARRGGBB; two coordinate pairs in 1/4096.
struct TerrainShortVertex {
    int16_t position[4];
    uint32_t colour;  // 8
    int16_t uv0[2];   // 12
    int16_t uv1[2];   // 16
};
static_assert(sizeof(TerrainShortVertex) == 20);

// 36-byte long vertices: a short vertex, then the second position, colour
// and coordinate pair the wave moves toward.
struct TerrainLongVertex {
    TerrainShortVertex first;
    int16_t position2[4];  // 20
    uint32_t colour2;      // 28
    int16_t uv2[2];        // 32
};
static_assert(sizeof(TerrainLongVertex) == 36);

// A colour ramp: eight levels over the vertex alpha, the last pairing with
// the first.
struct TerrainColourRamp {
    float values[8];
};
static_assert(sizeof(TerrainColourRamp) == 32);

// The unit's terrain vertices and colour ramps, hung off its geometry.
struct UnitTerrainVertices {
    int32_t shortCount;
    Ptr32<TerrainShortVertex> shortVertices;  // 4
    int32_t longCount;                        // 8
    Ptr32<TerrainLongVertex> longVertices;    // 12
    int32_t rampCount;                        // 16
    Ptr32<TerrainColourRamp> ramps;           // 20
};
static_assert(sizeof(UnitTerrainVertices) == 24);

// Material flags.
constexpr uint8_t kTerrainMatRamp = 0x01;          // colour scaled by the ramp
constexpr uint8_t kTerrainMatSecondUv = 0x02;      // coordinates 1 in place of 0
constexpr uint8_t kTerrainMatWavePosition = 0x04;  // long vertices from here on
constexpr uint8_t kTerrainMatWaveColour = 0x08;
constexpr uint8_t kTerrainMatWaveUv = 0x10;
constexpr uint8_t kTerrainMatLong = 0x1C;
constexpr uint8_t kTerrainMatTransform = 0xC0;  // 0x40 to 0x7F: transformed; 0x80 to 0xBF: reflected

struct TerrainMaterial {
    uint32_t modeWord;
    uint8_t flags;  // 4
    uint8_t spare5[3];
    int32_t rampIndex;   // 8: -1 none
    float value;         // 12: vertex constant 6.y
    uint32_t lightMask;  // 16
};
static_assert(sizeof(TerrainMaterial) == 20);

struct TerrainLeafMesh;

// A material of a group: the meshes seen this frame are gathered in its
// visible array, which has room for every mesh of the tree that uses it.
struct TerrainMaterialEntry {
    Ptr32<TerrainMaterial> material;
    uint32_t visibleRoom;   // 4: entries of the visible array
    uint32_t spare8;        // 8
    int32_t visibleCount;   // 12: written each frame
    Ptr32<Ptr32<TerrainLeafMesh>> visible;  // 16
};
static_assert(sizeof(TerrainMaterialEntry) == 20);

struct TerrainMaterialTable {
    int32_t count;
    TerrainMaterialEntry* Entries() { return reinterpret_cast<TerrainMaterialEntry*>(this + 1); }
};
static_assert(sizeof(TerrainMaterialTable) == 4);

// A mesh of a leaf: a chain ending at a zero first word or a null next.
struct TerrainLeafMesh {
    uint32_t first;      // non-zero
    uint32_t lightMask;  // 4: written each frame
    int32_t material;    // 8: index in the group's material table
    Ptr32<TerrainLeafMesh> next;  // 12
    int32_t indexCount;           // 16
    int16_t centre[3];            // 20
    uint8_t spare26[2];
    float depthBias;          // 28
    Ptr32<uint16_t> indices;  // 32: into the unit's short or long vertices, as its material says
};
static_assert(sizeof(TerrainLeafMesh) == 36);

// A sphere tree nests at most this many levels, the root the first: loading
// refuses a deeper one, and the walk's stack holds one node a level.
constexpr int32_t kTerrainTreeDepthLimit = 64;

struct TerrainNode {
    float centre[3];  // group space
    float radius;     // 12
    Ptr32<TerrainLeafMesh> leaves;       // 16
    int32_t childCount;                  // 20
    Ptr32<Ptr32<TerrainNode>> children;  // 24
};
static_assert(sizeof(TerrainNode) == 28);

// Group flags the drawing reads.
constexpr uint32_t kTerrainReflection = 0x80000000u;  // only with reflections; keys pushed back
constexpr uint32_t kTerrainSavedFrustum = 0x400000;
constexpr uint32_t kTerrainFogOff = 0x80000;
constexpr uint32_t kTerrainClassOne = 0x1100000;
constexpr uint32_t kTerrainNoCasters = 0x81320041u;

// A terrain group: placed at its position, drawn through its tree.
struct alignas(16) TerrainGroup {
    float position[3];
    uint32_t flags;                         // 12
    Ptr32<TerrainNode> root;                // 16
    Ptr32<TextureScrollList> scroll;        // 20
    Ptr32<TextureFrameList> frames;         // 24
    Ptr32<TerrainMaterialTable> materials;  // 28
    Ptr32<int16_t> drawOrder;               // 32: one material index per material; -1 skips
    uint8_t spare36[12];
    float textureTransform[2][4];  // 48: the rows of coordinates 0 for materials 0x40 to 0x7F
    Matrix worldToView;            // 80: written each frame
};
static_assert(sizeof(TerrainGroup) == 144);
static_assert(offsetof(TerrainGroup, textureTransform) == 48);
static_assert(offsetof(TerrainGroup, worldToView) == 80);

// --- Unit instance models --------------------------------------------------------------

// 12-byte vertices: position; the wave word (low 3 bits the wave, the upper
// 13 a signed amplitude); coordinates in 1/4096.
struct UnitInstanceVertex {
    int16_t x, y, z;
    uint16_t wave;  // 6
    int16_t u, v;   // 8
};
static_assert(sizeof(UnitInstanceVertex) == 12);

// Environment-mapped vertices: the vertex's coordinates and its normal in
// 1/4096.
struct UnitEnvironmentRef {
    Ptr32<int16_t> coordinates;  // the u of a vertex of the mesh
    int16_t normal[3];           // 4
    uint8_t spare10[2];
};
static_assert(sizeof(UnitEnvironmentRef) == 12);

struct UnitReflectionRef {
    Ptr32<int16_t> coordinates;
    int16_t position[3];  // 4
    int16_t normal[3];    // 10, in 1/4096
};
static_assert(sizeof(UnitReflectionRef) == 16);

struct UnitIndexPart {
    int32_t indexCount;
    int16_t centre[3];  // 4
    uint8_t spare10[2];
    uint32_t modeWord;            // 12
    float depthOffset;            // 16
    float value;                  // 20
    Ptr32<UnitIndexPart> next;    // 24
    Ptr32<uint16_t> indices;      // 28
};
static_assert(sizeof(UnitIndexPart) == 32);

struct UnitInstanceMesh {
    int32_t vertexCount;
    Ptr32<UnitInstanceVertex> vertices;  // 4
    Ptr32<uint32_t> colours;             // 8: bytes blue, green, red, alpha
    int32_t environmentCount;            // 12
    Ptr32<UnitEnvironmentRef> environment;
    int32_t reflectionCount;  // 20
    Ptr32<UnitReflectionRef> reflection;
    Ptr32<UnitIndexPart> parts;  // 28
};
static_assert(sizeof(UnitInstanceMesh) == 32);

struct UnitInstanceModel {
    Ptr32<UnitInstanceMesh> meshes[3];  // the first always there
    float thresholds[2];                // 12: levels 1 and 2
    float scale;                        // 20: above 0
};
static_assert(sizeof(UnitInstanceModel) == 24);

// Unit instance flags (the terrain object's byte at 128).
constexpr uint8_t kUnitInstanceHidden = 0x1;
constexpr uint8_t kUnitInstanceNoCull = 0x2;
// An instance record without a model is not drawn.

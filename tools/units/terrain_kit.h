#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "world/units/terrain_format.h"

class SectionBuilder;

// The data kit's terrain for the fixed path: a unit's vertices and colour
// ramps, a geometry group's terrain group (sphere tree, materials, meshes,
// a scrolled and a flipped material), and the models of instance records.

struct KitTerrainMaterial {
    uint32_t modeWord = 0;  // a texture id in the slot bits until the unit loads
    uint8_t flags = 0;
    int32_t ramp = -1;
    float value = 0.0f;
};

struct KitTerrainMesh {
    int32_t material = 0;
    std::vector<uint16_t> indices;
    int16_t centre[3] = {0, 0, 0};
    float depthBias = 0.0f;
};

// Node 0 is the root; a node without children is a leaf with meshes.
struct KitTerrainNode {
    float centre[3] = {0, 0, 0};
    float radius = 0.0f;
    std::vector<int32_t> children;
    std::vector<int32_t> meshes;
};

struct KitTerrainGroup {
    uint32_t flags = 0;
    float position[3] = {0, 0, 0};
    std::vector<KitTerrainMaterial> materials;
    std::vector<KitTerrainMesh> meshes;
    std::vector<KitTerrainNode> nodes;
    float textureTransform[2][4] = {};
    // A material whose value (its v scroll) turns at the rate, and one
    // whose texture flips through the frames (texture ids) at the rate.
    int32_t scrolledMaterial = -1;
    float scrollRate = 0.0f;
    int32_t flippedMaterial = -1;
    std::vector<uint32_t> flipFrames;
    float flipRate = 0.0f;
};

struct KitTerrainVertices {
    std::vector<TerrainShortVertex> shorts;
    std::vector<TerrainLongVertex> longs;
    std::vector<TerrainColourRamp> ramps;
};

struct KitInstancePart {
    uint32_t modeWord = 0;
    std::vector<uint16_t> indices;
    float value = 0.0f;
};

struct KitInstanceModel {
    std::vector<UnitInstanceVertex> vertices;
    std::vector<uint32_t> colours;
    std::vector<KitInstancePart> parts;
    float scale = 1.0f;
};

// Each returns the record's offset in the section.
uint32_t TERRAINKIT_PutVertices(SectionBuilder& b, const KitTerrainVertices& vertices);
uint32_t TERRAINKIT_PutGroup(SectionBuilder& b, const KitTerrainGroup& group);
uint32_t TERRAINKIT_PutInstanceModel(SectionBuilder& b, const KitInstanceModel& model);

// Pieces the demo builds from: a box of quads facing in or out (short
// vertices appended, one mesh of the material per face), a leaf node over
// the meshes, a box model for instances.
struct KitTerrainBox {
    float min[3], max[3];
    uint32_t colour;
    bool inward;
};
void TERRAINKIT_AddBox(KitTerrainVertices* vertices, KitTerrainGroup* group, int32_t material, const KitTerrainBox& box,
                       float texelsPerUnit);
void TERRAINKIT_AddQuad(KitTerrainVertices* vertices, KitTerrainGroup* group, int32_t material,
                        const float corners[4][3], uint32_t colour, float texelsPerUnit);
// A root over leaves of the meshes so far, one leaf a mesh.
void TERRAINKIT_BuildTree(KitTerrainGroup* group, const KitTerrainVertices& vertices);
KitInstanceModel TERRAINKIT_BoxModel(const float half[3], uint32_t modeWord, uint32_t colour);

#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "render/pc/draw_item.h"

class IndexSpan;
class PCVertexShader;
class SectionBounds;
struct GeometryGroup;
struct StreamUnitData;
struct TerrainGroup;
struct TerrainLeafMesh;
struct TerrainMaterial;
struct TerrainNode;
struct UnitGeometry;

// Terrain on the fixed path: each drawn group animates its textures, walks
// its sphere tree against the camera's frustum pair, notes which dynamic
// lights and shadow projectors reach each visible node, and turns the
// visible meshes into draw items, merged per material into one index range
// and drawn with the terrain programs (variants of built-in record 1) over
// the unit's own vertex buffers. Nothing on the shader path or while the
// device is lost.

// One draw of a material's meshes. Items live in the port's heap for a frame.
class TerrainDrawItem : public DrawItem {
public:
    void Draw(uint32_t pass, const DrawItem* previous) override;
    // By unit, shader, vertex buffer, mode word, ramp, light mask, the
    // material's value, then creation.
    bool KeepsOrder(uint32_t pass, const DrawItem* other) const override;
    uint32_t GetPassFlags() const override { return 0x2000; }
    uint32_t GetFlags() const override { return 0; }
    // 1024 for shading class 6, else 16.
    uint32_t Priority() const;

    float key = 0.0f;
    const TerrainMaterial* material = nullptr;
    const TerrainLeafMesh* mesh = nullptr;
    const UnitGeometry* unit = nullptr;
    TerrainGroup* group = nullptr;
    uint32_t modeWord = 0;
    IndexSpan* indices = nullptr;
    PCVertexShader* shader = nullptr;
    int list = 0;
    uint32_t total = 0;
    uint32_t room = 0;  // indices the range holds
    uint32_t variant = 0;
    uint32_t serial = 0;
};

// The world's draw of a unit's geometry group: its terrain group, if any.
void GFX_DrawUnitGroup(UnitGeometry* unit, GeometryGroup* group);
void GFX_DrawTerrainGroup(UnitGeometry* unit, TerrainGroup* group);

// The shader set over record 1, its cache and the two vertex formats, then
// the buffers of every loaded unit; the release undoes both. Called by the
// port when the device becomes usable on the fixed path and when it is lost.
void GFX_CreateTerrainShaders();
void GFX_ReleaseTerrainShaders();
bool GFX_HasTerrainShaders();
// The unit's short and long vertex buffers (once each); the release frees
// both. Also called when a unit has loaded and before its data goes.
void GFX_CreateUnitVertexBuffers(StreamUnitData* unit);
void GFX_ReleaseUnitVertexBuffers(StreamUnitData* unit);
bool GFX_HasUnitVertexBuffers(const UnitGeometry* unit);
// Empties the merge table; at every frame start.
void GFX_ClearTerrainItemTable();

// out = point times the matrix (w = 1).
void GFX_TransformPointRow(Vector* out, const Vector& point, const Matrix& matrix);

// The pieces, for tests and the unit instances.
uint32_t GFX_TerrainShaderVariant(uint32_t lightCount, uint8_t flags);
uint32_t GFX_TerrainDepthShaderVariant(uint8_t flags);
// Whether dynamic light i is on (active, enabled, some colour), and its
// colour on the 1024 scale (slots hold 0 to 255).
bool GFX_DynamicLightIsLit(int32_t i);
Vector GFX_DynamicLightColour1024(int32_t i);
// Bits of the lights reaching a sphere in group space.
uint32_t GFX_NodeLightMask(const TerrainNode* node, uint32_t mask, const float groupPosition[3]);
// The constants of the lights of a mask (at most six, in slot order):
// two a light; returns the number of lights.
int32_t GFX_TerrainLightConstants(uint32_t mask, const float groupPosition[3], float out[12][4]);
// The eight ramp constants of a ramp.
void GFX_ColourRampConstants(const float values[8], float out[8][4]);
// What the last drawn groups produced: items made, merged meshes, draws.
struct TerrainDrawStats {
    uint32_t groups;
    uint32_t items;
    uint32_t meshes;
    uint32_t draws;
};
const TerrainDrawStats& GFX_GetTerrainDrawStats();
void GFX_ResetTerrainDrawStats();
// The merge table's size and how many entries it leaves free before items
// are queued alone.
constexpr uint32_t kTerrainTableSize = 512;
constexpr uint32_t kTerrainTableReserve = 6;
constexpr uint32_t kTerrainRangeIndices = 1024;  // indices of a merged item's range

// Checks of a unit's terrain as it loads: vertices and ramps, each group's
// tree (no cycles, chains ending in the file), materials, visible arrays
// with room for every mesh, indices below the vertex count of their kind,
// ramp indices inside the table, scroll and frame lists.
void TERRAIN_CheckUnit(const SectionBounds& bounds, UnitGeometry* geometry);
// The texture words of checked terrain and instance models: materials,
// index parts and texture frames, for the remapping of texture ids.
void TERRAIN_CollectTextureWords(UnitGeometry* geometry, std::vector<uint32_t*>* words);

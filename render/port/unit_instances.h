#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Camera;
struct ShadowProjector;
struct TerrainObject;
struct UnitGeometry;
struct UnitInstanceModel;

// The world's draw of a unit's 240-byte records: nothing on the
// alternative path, else the fixed path's drawing of its instances.
void GFX_DrawUnitRecords(UnitGeometry* unit, const Camera* view);
// The unit's instance records (terrain objects with a model) on the fixed
// path: each is culled by its sphere, takes a level of detail by distance,
// up to six point lights and its shadow casters, and its vertices are
// waved, transformed and lit on the processor into the port's stream 1;
// each index part becomes a port batch. A record whose world matrix is not
// finite is not drawn. Nothing on the shader path or while the device is
// lost.
void GFX_DrawUnitInstances(UnitGeometry* unit, const Camera* view);

// One light record of an instance: position in the model's own units,
// radius in them, colour scaled so that (radius - d) times it is the light
// at distance d (0 to 255 at the light).
struct InstanceLight {
    float position[3];
    float radius;
    float colour[3];
    float spare;
};
static_assert(sizeof(InstanceLight) == 32);

// Draws a receiving instance record (its mesh of this frame's detail) for
// the projector being drawn: the triangles of each index part whose mode
// word has none of 0x100FE000, seen through the game camera.
void GFX_DrawInstanceShadowReceiver(const void* object, const void* meshData, const ShadowProjector& projector,
                                    uint32_t grey);
// The casters of the frame's list whose volume holds the record's sphere.
uint32_t GFX_SelectShadowReceivers(const TerrainObject* record);
// At most six lit dynamic lights (slot order) whose sphere reaches the
// record's sphere.
uint32_t GFX_SelectPointLights(const TerrainObject* record);
int32_t GFX_PrepareInstanceLights(const TerrainObject* record, uint32_t mask, InstanceLight out[6]);
// 0, 1 or 2: the mesh chosen for the view depth of the sphere's near side.
int32_t GFX_InstanceDetailLevel(const UnitInstanceModel* model, float nearDepth);
// The displaced position of a vertex by its wave word.
Vector GFX_WaveVertex(int16_t x, int16_t y, int16_t z, uint16_t wave);
// The lit colour of a vertex (0xAARRGGBB) at a model-space position.
uint32_t GFX_LightInstanceVertex(uint32_t baked, const Vector& position, const InstanceLight* lights, int32_t count);
// Copies count indices adding base to each.
void GFX_CopyIndices(const uint16_t* source, uint16_t* destination, uint32_t count, uint16_t base);

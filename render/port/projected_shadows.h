#pragma once
#include <cstdint>

#include "core/math/matrix.h"

struct Instance;
struct ObjectModel;
struct PortVertex2;
struct ShadowProjector;
struct ShadowProjectorList;
class TransientList;

// Projected shadows on the fixed-function path: each projector's casters are
// drawn flattened into the shadow texture, then every receiving triangle
// collected this frame is drawn again with projective coordinates into it,
// darkening the frame (blend mode 3).

constexpr uint32_t kShadowReceiverLimit = 256;

// Both receiver lists and their mask union emptied (every frame start).
void GFX_ResetShadowReceivers();
// A terrain leaf chain that projectors of the mask reach; false when the
// list is full.
bool GFX_AddTerrainShadowReceiver(const void* leafChain, uint32_t casterMask, const void* group, const void* unit);
// A placed object of a unit (its mesh data) that projectors of the mask
// reach; false when the list is full.
bool GFX_AddObjectShadowReceiver(const void* object, const void* meshData, uint32_t casterMask);
uint32_t GFX_GetShadowReceiverMask();
// The bits of mask whose projector of the frame's list can shade a sphere
// (world centre, radius r): its depth along the light between the near
// distance and the range, both widened by r, and above -r on the four
// side planes.
uint32_t GFX_ShadowSphereMask(const float centre[3], float radius, uint32_t mask);
uint32_t GFX_GetTerrainShadowReceiverCount();
uint32_t GFX_GetObjectShadowReceiverCount();

// Draws the frame's projected shadows (once a frame, after all units):
// nothing with EnableShadows off or on the shader path.
void GFX_DrawUnitShadows(const ShadowProjectorList* list);

// One instance model flattened through the caster matrix (the projector's
// second projection) into a shadow batch's caster list, in one colour;
// groups of hidden segments are left out.
void GFX_DrawShadowCaster(TransientList* casters, const ObjectModel* model, const Vector& scale, uint32_t colour,
                          const Matrix& casterMatrix, const Matrix* segmentMatrices, uint64_t hiddenMask);
// The caster colour of an instance with a fade (0 visible) under a
// projector's cone value; false when its strength is below 0.001.
bool GFX_ShadowCasterColour(float fade, float coneValue, uint32_t* colour);

// --- Receivers ---------------------------------------------------------------------

// A receiving vertex: camera-space and world positions, caster-space
// coordinates (x', y', w') and its distance in front of the caster's near
// plane (in w' units).
struct ShadowReceiverVertex {
    float camera[3];
    float world[3];
    float x, y, w;
    float d;
};
// Outcode bits of a receiving vertex.
enum ShadowOutcode : uint32_t {
    SHADOW_OUT_LEFT = 0x01,    // x' < 0
    SHADOW_OUT_RIGHT = 0x02,   // x' > w'
    SHADOW_OUT_TOP = 0x04,     // y' < 0
    SHADOW_OUT_BOTTOM = 0x08,  // y' > w'
    SHADOW_OUT_BEHIND = 0x10,  // behind the caster
    SHADOW_OUT_FAR = 0x20,     // w' > 128
};
uint32_t GFX_ShadowOutcode(const ShadowReceiverVertex& v);
// One receiving triangle: nothing unless it faces the light (direction the
// light looks along); clipped by the near plane into 3 or 4 vertices of grey
// g with alpha 128 - w' (0 to 128). Returns the number of vertices.
uint32_t GFX_ClipShadowTriangle(const ShadowReceiverVertex* const corners[3], const Vector& lightDirection,
                                uint32_t grey, PortVertex2 out[4]);

// A receiving mesh in model space: its positions, triangles (indices below
// the vertex count, as the unit's check made them) and the
// matrices to the world and to the camera (the caster's space is the
// projector's texture projection after the world matrix).
struct ShadowReceiverMesh {
    const float (*positions)[3];
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
    Matrix world, camera;
};
// Draws a mesh's triangles that face the light of the projector being drawn
// into its receiver list (mode word 0x64FC: the shadow texture, blend mode
// 3); false when the mesh lies wholly outside the projector or has more than
// 16384 indices.
bool GFX_DrawShadowReceiverMesh(const ShadowProjector& projector, const ShadowReceiverMesh& mesh, uint32_t grey);

// The receivers' own data belongs to the terrain and unit-instance drawing:
// each registers how one of its receivers is drawn for projector i, by
// handing its meshes to GFX_DrawShadowReceiverMesh.
using TerrainShadowDrawer = void (*)(const void* leafChain, const void* group, const void* unit,
                                     const ShadowProjector& projector, uint32_t grey);
using ObjectShadowDrawer = void (*)(const void* object, const void* meshData, const ShadowProjector& projector,
                                    uint32_t grey);
void GFX_SetShadowReceiverDrawers(TerrainShadowDrawer terrain, ObjectShadowDrawer objects);

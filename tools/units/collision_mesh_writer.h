#pragma once
#include <cstdint>
#include <vector>

#include "tools/units/section_builder.h"

// Writes collision meshes (group and signal meshes of units) from plain
// triangles: vertices shared by position, edge flags on every edge but those
// shared by coplanar neighbours, and a median-split bounding tree of at most
// 8 faces a leaf.

struct MeshKitPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct MeshKitFace {
    MeshKitPoint a, b, c;  // world positions, counter-clockwise seen from the front
    uint8_t mask = 1;      // the face's collision mask (its categories)
    uint8_t flags = 0;     // ORed into the edge flags the kit computes (0x01, 0x40, 0x80)
    uint16_t extra = 0;    // signal meshes: the signal's index, 0xFFFF none
    uint8_t material = 0;  // the ground material; a mesh whose faces are all 0 gets no table
};

struct CollisionMeshDesc {
    std::vector<MeshKitFace> faces;
    bool packed = false;  // three signed 16-bit coordinates a vertex (rounded)
    MeshKitPoint origin;  // mesh coordinates are the world positions minus this
};

constexpr uint32_t kMeshKitNoOwner = 0xFFFFFFFFu;
constexpr int32_t kMeshKitLeafFaces = 8;

// Writes the mesh into the section; owner is the offset of its geometry
// group, or kMeshKitNoOwner. Answers the offset of the mesh record. The
// offset of its origin (moved with the unit) is that plus 32.
uint32_t KIT_WriteCollisionMesh(SectionBuilder* b, const CollisionMeshDesc& desc, uint32_t owner);

// A flat grid of 2 × cells × cells faces over [x0, x0 + cells·size] ×
// [y0, ...] at height z, facing up.
void KIT_AddFloorFaces(CollisionMeshDesc* desc, float x0, float y0, float z, float size, int32_t cells,
                       uint8_t mask = 1);
// A quad a, b, c, d (counter-clockwise from the front) as two faces.
void KIT_AddQuadFaces(CollisionMeshDesc* desc, const MeshKitPoint& a, const MeshKitPoint& b, const MeshKitPoint& c,
                      const MeshKitPoint& d, uint8_t mask = 1);
// Gives every face whose centre lies in [x0, x1] × [y0, y1] the material.
void KIT_SetFaceMaterial(CollisionMeshDesc* desc, float x0, float y0, float x1, float y1, uint8_t material);
// ORs the flags (kFaceMarked, kFaceNoDecals...) into every face whose centre
// lies in [x0, x1] x [y0, y1].
void KIT_AddFaceFlags(CollisionMeshDesc* desc, float x0, float y0, float x1, float y1, uint8_t flags);

#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

// A collision mesh as it lies in loaded data: a vertex array and its kind
// (non-zero: Vector vertices of 16 bytes; zero: three signed 16-bit
// coordinates of 6 bytes each), and triangles of three vertex indices. A
// triangle of a unit's signal mesh names the signal it belongs to.
struct MeshTriangle {
    uint16_t vertices[3];
    uint8_t surface;    // matched against a query's surface mask
    uint8_t spare7;
    int16_t signal;     // signal mesh: the unit's signal at that index, -1 none
    uint16_t spare10;
};
static_assert(sizeof(MeshTriangle) == 12);

struct CollisionMesh {
    Ptr32<void> vertices;
    uint16_t vertexKind;
    uint16_t vertexCount;
    Ptr32<MeshTriangle> triangles;
    uint32_t triangleCount;
};
static_assert(sizeof(CollisionMesh) == 16);

// The size of one vertex of the mesh.
inline uint32_t MESH_VertexSize(const CollisionMesh& mesh) {
    return mesh.vertexKind ? 16u : 6u;
}

// The triangle's three vertices (w 0 for packed vertices).
void MESH_GetTriangle(const CollisionMesh& mesh, const MeshTriangle& triangle, Vector* out);

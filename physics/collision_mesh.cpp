#include "physics/collision_mesh.h"

#include <cstring>

void MESH_GetTriangle(const CollisionMesh& mesh, const MeshTriangle& triangle, Vector* out) {
    const uint8_t* vertices = static_cast<const uint8_t*>(mesh.vertices.Get());
    for (int i = 0; i < 3; ++i) {
        const uint8_t* v = vertices + uint32_t(triangle.vertices[i]) * MESH_VertexSize(mesh);
        if (mesh.vertexKind) {
            memcpy(&out[i], v, sizeof(Vector));
        } else {
            int16_t c[3];
            memcpy(c, v, 6);
            out[i] = Vector(float(c[0]), float(c[1]), float(c[2]), 0.0f);
        }
    }
}

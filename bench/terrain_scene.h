#pragma once
#include <ode/ode.h>

#include <vector>

#include "physics/collision_mesh.h"
#include "tests/physics/mesh_test_data.h"
#include "tests/physics/mesh_test_kit.h"

// Terrain: a kit-built height field of about 50 000 faces with steps, with
// the node boxes the unit loader gives a loaded mesh; the same faces handed
// to ODE as a trimesh. One copy for the whole benchmark program.
constexpr int32_t kTerrainCells = 158;
constexpr float kTerrainCell = 40.0f;

struct Terrain {
    KitMesh ours{MESHTEST_RoughTerrain(kTerrainCells, kTerrainCell, 99)};
    std::vector<float> vertices;  // x, y, z per corner, in world coordinates
    std::vector<dTriIndex> indices;
    dTriMeshDataID data = nullptr;

    Terrain() {
        ours.WithNodeBoxes();
        const CollisionMesh* m = ours.mesh;
        for (uint32_t v = 0; v < m->vertexCount; ++v) {
            const Vector p = COLL_MeshVertex(*m, v);
            vertices.insert(vertices.end(), {p.x + m->origin.x, p.y + m->origin.y, p.z + m->origin.z});
        }
        for (uint32_t f = 0; f < m->faceCount; ++f)
            for (uint16_t c : m->faces[f].corners) indices.push_back(dTriIndex(c));
        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(data, vertices.data(), 3 * sizeof(float), int(m->vertexCount), indices.data(),
                                    int(indices.size()), 3 * sizeof(dTriIndex));
    }
    ~Terrain() { dGeomTriMeshDataDestroy(data); }
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;
    float Extent() const { return float(kTerrainCells) * kTerrainCell; }
};

inline Terrain& TheTerrain() {
    static Terrain terrain;
    return terrain;
}

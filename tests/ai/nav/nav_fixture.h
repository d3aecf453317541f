#pragma once
#include <cfloat>
#include <cmath>
#include <deque>
#include <vector>

#include "ai/nav/nav_mesh.h"
#include "ai/nav/nav_piece.h"
#include "tools/nav/nav_writer.h"

// Pieces written by the kit and registered with a manager of the test's own;
// the blocks live as long as the fixture.
struct NavWorld {
    NavMesh mesh;
    std::deque<std::vector<uint8_t>> blocks;

    ~NavWorld() { mesh.DestroyPieces(); }
    NavMeshData* Block(const NavKitMesh& kit) {
        blocks.push_back(NAVKIT_Write(kit));
        return reinterpret_cast<NavMeshData*>(blocks.back().data());
    }
    NavMeshPiece* Add(const NavKitMesh& kit) { return mesh.AddPiece(Block(kit)); }
};

inline float NavDistance(const Vector& a, const Vector& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A grid of square cells, cell (i, j) at index j * columns + i.
inline NavKitMesh NavGrid(const char* name, int32_t columns, int32_t rows, int32_t cell, int32_t z = 0) {
    NavKitMesh m;
    m.name = name;
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < columns; ++i)
            m.polygons.push_back(NAVKIT_Rectangle(i * cell, j * cell, (i + 1) * cell, (j + 1) * cell, z));
    return m;
}

// The x-y distance from a point to the segment a-b.
inline float NavSegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay;
    const float l2 = ex * ex + ey * ey;
    float t = l2 > 0 ? ((px - ax) * ex + (py - ay) * ey) / l2 : 0;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    return std::hypot(px - ax - ex * t, py - ay - ey * t);
}

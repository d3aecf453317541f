#pragma once
#include <cmath>

#include "core/util/random.h"
#include "tools/units/collision_mesh_writer.h"

// Terrain for the mesh tests: a rough height field of cells × cells squares
// of the given size, heights drawn from a fixed seed, with a step of 40 units
// along every eighth row.
inline CollisionMeshDesc MESHTEST_RoughTerrain(int32_t cells, float size, uint32_t seed, bool packed = false) {
    RandomGenerator rng;
    rng.Seed(seed);
    std::vector<float> height(size_t((cells + 1) * (cells + 1)));
    for (int32_t j = 0; j <= cells; ++j)
        for (int32_t i = 0; i <= cells; ++i)
            height[size_t(j * (cells + 1) + i)] = float(rng.Next() % 4096) / 4096.0f * 30.0f + float(j / 8) * 40.0f;
    CollisionMeshDesc desc;
    desc.packed = packed;
    auto at = [&](int32_t i, int32_t j) {
        const float h = height[size_t(j * (cells + 1) + i)];
        return MeshKitPoint{float(i) * size, float(j) * size, packed ? std::round(h) : h};
    };
    for (int32_t j = 0; j < cells; ++j)
        for (int32_t i = 0; i < cells; ++i)
            KIT_AddQuadFaces(&desc, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), uint8_t(1 + (i + j) % 2));
    return desc;
}

// A uniform float in [a, b) from the generator.
inline float MESHTEST_Uniform(RandomGenerator* rng, float a, float b) {
    return a + (b - a) * float(rng->Next() % 16777216u) / 16777216.0f;
}

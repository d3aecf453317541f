#pragma once
// A model mesh for the effects' tests: vertices on segments and one
// material group of triangles, hung on an ObjectModel.
#include <array>
#include <cstring>
#include <vector>

#include "world/units/object_format.h"

struct FxMesh {
    struct Corner {
        int16_t x, y, z;
        int16_t segment;
        int8_t nz = 127;  // the normal points up unless told otherwise
    };
    FxMesh(const std::vector<Corner>& corners, const std::vector<std::array<uint16_t, 3>>& triangles) {
        for (const Corner& c : corners) {
            ModelVertex v{};
            v.x = c.x;
            v.y = c.y;
            v.z = c.z;
            v.nz = c.nz;
            v.segment = c.segment;
            vertices.push_back(v);
        }
        const size_t indices = 3 * triangles.size();
        group.assign((sizeof(ModelMaterialGroup) + 2 * indices + 15) / 16, Block{});
        auto* g = reinterpret_cast<ModelMaterialGroup*>(group.data());
        g->indexCount = int16_t(indices);
        uint16_t* at = g->Indices();
        for (const auto& t : triangles)
            for (uint16_t i : t) *at++ = i;
    }
    void Attach(ObjectModel* model) {
        model->vertexCount = int32_t(vertices.size());
        model->vertices = vertices.data();
        model->groups = reinterpret_cast<ModelMaterialGroup*>(group.data());
    }
    struct alignas(16) Block {
        uint8_t bytes[16];
    };
    std::vector<ModelVertex> vertices;
    std::vector<Block> group;
};

// A strip of n quads along x (two triangles each, 100 units wide), every
// vertex its own, on segment 0: vertices 2i (y 0) and 2i + 1 (y 100) at
// x = 100 i.
inline FxMesh FX_StripMesh(int32_t quads) {
    std::vector<FxMesh::Corner> corners;
    std::vector<std::array<uint16_t, 3>> triangles;
    for (int32_t i = 0; i <= quads; ++i) {
        corners.push_back({int16_t(100 * i), 0, 0, 0});
        corners.push_back({int16_t(100 * i), 100, 0, 0});
    }
    for (int32_t i = 0; i < quads; ++i) {
        const uint16_t a = uint16_t(2 * i);
        triangles.push_back({a, uint16_t(a + 1), uint16_t(a + 2)});
        triangles.push_back({uint16_t(a + 1), uint16_t(a + 3), uint16_t(a + 2)});
    }
    return FxMesh(corners, triangles);
}

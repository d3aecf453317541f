/*
 * Lowers per-vertex intensity bytes triangle by triangle, so that a change starting at some
 * vertices spreads over a model's surface. FX_SpreadTriangles first turns the model's index lists
 * into triangles, noting for each corner how many consecutive vertices share its position.
 * FX_SpreadTriangle then works on the byte array, whose entries hold an intensity and a pass mark,
 * and writes whole runs so that coincident vertices stay in step.
 */
#include "fx/vertex_spread.h"

#include <algorithm>

#include "world/units/object_format.h"

namespace {

// Three run lengths share 16 bits: runs of 2, 1 and 3 pack as 2 | 1 << 5 | 3 << 10 = 3106.
constexpr int32_t kRunShift[3] = {0, 5, 10};
constexpr int32_t kRunMask[3] = {0x1F, 0x1F, 0x3F};

bool SamePlace(const ModelVertex& a, const ModelVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

int32_t IntensityOf(int32_t v) {
    return v & kSpreadIntensity;
}

}  // namespace

int32_t FX_SpreadRun(const SpreadTriangle& t, int32_t k) {
    // An empty field still counts as one vertex, the corner itself.
    return std::max(1, (t.runs >> kRunShift[k]) & kRunMask[k]);
}

void FX_WriteVertexRun(uint8_t* bytes, int32_t count, int32_t index, int32_t run, uint8_t value) {
    for (int32_t i = index; i < count && i < index + run; ++i) bytes[i] = value;
}

SpreadResult FX_SpreadTriangle(uint8_t* bytes, int32_t count, const SpreadTriangle& t, const SpreadStep& step) {
    SpreadResult result{false, 0};
    int32_t value[3];
    for (int32_t k = 0; k < 3; ++k) {
        if (t.corner[k] >= count) return result;
        value[k] = bytes[t.corner[k]];
    }
    if (IntensityOf(value[0]) == 0 && IntensityOf(value[1]) == 0 && IntensityOf(value[2]) == 0) return result;
    bool reached = false;
    // One corner at or below the threshold is enough to let the other two start falling.
    for (int32_t v : value) reached |= IntensityOf(v) <= step.threshold;
    if (!reached) return result;
    result.active = true;
    for (int32_t k = 0; k < 3; ++k) {
        // Read again: a corner sharing a run with an earlier one was written.
        const int32_t now = bytes[t.corner[k]];
        // The mark keeps a vertex shared by several triangles from being lowered twice under one
        // phase.
        if ((now & kSpreadPassMark) == step.phase || IntensityOf(now) == 0) continue;
        const int32_t lowered = std::clamp(IntensityOf(now) - step.amount, 0, int32_t(kSpreadUntouched));
        FX_WriteVertexRun(bytes, count, t.corner[k], FX_SpreadRun(t, k), uint8_t(lowered | step.phase));
        result.written |= uint8_t(1 << k);
    }
    return result;
}

std::vector<SpreadTriangle> FX_SpreadTriangles(const ObjectModel* model) {
    std::vector<SpreadTriangle> out;
    if (!model || !model->vertices || model->vertexCount <= 0) return out;
    const ModelVertex* v = model->vertices.Get();
    const int32_t n = model->vertexCount;
    // Counts forward only: if vertices 4 to 6 coincide, index 4 gives 3 and index 5 gives 2. The
    // cap keeps the length within its bit field.
    const auto run = [&](int32_t i, int32_t cap) {
        int32_t r = 1;
        while (i + r < n && r < cap && SamePlace(v[i], v[i + r])) ++r;
        return r;
    };
    // The loader saw the chain end and every index name a vertex.
    for (const ModelMaterialGroup* g = model->groups.Get(); g && g->indexCount > 0; g = g->next.Get()) {
        const uint16_t* idx = g->Indices();
        for (int32_t i = 0; i + 2 < g->indexCount; i += 3) {
            SpreadTriangle t{{idx[i], idx[i + 1], idx[i + 2]}, 0};
            if (t.corner[0] >= n || t.corner[1] >= n || t.corner[2] >= n) continue;
            for (int32_t k = 0; k < 3; ++k)
                t.runs = uint16_t(t.runs | run(t.corner[k], kRunMask[k]) << kRunShift[k]);
            out.push_back(t);
        }
    }
    return out;
}

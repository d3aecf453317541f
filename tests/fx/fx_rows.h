/*
 * Builds effect data inside a zeroed byte buffer and links it to an object and an instance of it.
 * The constructor sets the counts and lays out the blocks, Put then fills fields, and GiveSegments
 * must run before MoveSegment. The members point at one another, so the struct has to stay where
 * it was constructed.
 */
#pragma once
// An object whose effect data holds rows of the given blocks, built in
// place, and an instance of it.
#include <cstring>
#include <vector>

#include "core/math/matrix.h"
#include "fx/object_effects.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

struct FxRowObject {
    explicit FxRowObject(const std::vector<uint16_t>& counts) {
        std::memset(bytes, 0, sizeof bytes);
        data = reinterpret_cast<ObjectEffectData*>(bytes);
        // Indices 0 to 10 are row counts and index 11 is the frame list count; omitted ones stay
        // zero.
        for (size_t b = 0; b < counts.size(); ++b) (b < 11 ? data->rowCounts[b] : data->frameListCount) = counts[b];
        FX_LayoutObjectEffectData(data);
        object.effects = data;
        host.object = &object;
    }
    uint8_t* Row(int32_t block, int32_t row) { return data->Block(block) + uint32_t(row) * kEffectRowSizes[block]; }
    template <class T>
    void Put(int32_t block, int32_t row, uint32_t offset, T value) {
        FX_SetRowField(Row(block, row), offset, value);
    }

    // The instance gets one model whose segment i stands at at[i] (current
    // and previous matrices alike).
    void GiveSegments(const std::vector<Vector>& at) {
        const int32_t n = int32_t(at.size());
        model.segmentCount = n;
        modelSlot = &model;
        object.models = &modelSlot;
        object.modelCount = 1;
        for (int32_t i = 0; i < n; ++i) {
            matrices[i].SetIdentity();
            matrices[i].SetTranslation(at[size_t(i)]);
            // Previous matrices follow the current ones: with n = 3, segment 1 uses entries 1 and
            // 4. Sixteen entries allow at most 8 segments.
            matrices[n + i] = matrices[i];
        }
        host.model = 0;
        host.matrixBuffers[0] = matrices;
        host.matrixBuffers[1] = matrices + n;
        host.matrixBufferIndex = 0;
        host.matrices = matrices;
        host.previousMatrices = matrices + n;
    }
    void MoveSegment(int32_t i, const Vector& to) {
        matrices[i].SetTranslation(to);
        // Moving both copies keeps the segment from appearing to travel between frames.
        matrices[model.segmentCount + i].SetTranslation(to);
    }

    // Must hold the header and all rows.
    alignas(16) uint8_t bytes[4096];
    ObjectModel model{};
    Ptr32<ObjectModel> modelSlot;
    Matrix matrices[16];
    ObjectEffectData* data = nullptr;
    ObjectData object{};
    Instance host{};
};

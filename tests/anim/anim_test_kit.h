#pragma once
// Animation fixtures made with the data kit: blocks placed in registry
// buffers as a load places them, and small models.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/anim_registry.h"
#include "anim/anim_validate.h"
#include "tools/anim/anim_writer.h"
#include "world/units/object_format.h"

namespace animtest {

// A kit block in a buffer of the registry under an id, checked like a
// loaded one; null (and the row refused) when the checks fail.
inline AnimData* Place(const std::vector<uint8_t>& bytes, int32_t id) {
    void* buffer = ANIM_AcquireAnimBuffer(id, uint32_t(bytes.size()));
    EXPECT_NE(buffer, nullptr) << "animation " << id << " is loaded already";
    if (!buffer) return nullptr;
    memcpy(buffer, bytes.data(), bytes.size());
    char problem[160];
    if (!ANIM_ValidateBlock(static_cast<uint8_t*>(buffer), uint32_t(bytes.size()), problem, sizeof problem)) {
        ANIM_RefuseAnim(ANIM_FindLoadedAnim(id));
        return nullptr;
    }
    return static_cast<AnimData*>(buffer);
}

inline AnimData* Place(const AnimBlockDesc& desc, int32_t id) {
    std::string error;
    const std::vector<uint8_t> bytes = ANIMKIT_BuildBlock(desc, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return Place(bytes, id);
}

// A model in memory: segments with bind offsets, flags and parents.
struct Model {
    std::vector<ModelSegment> segments;
    std::vector<uint8_t> mirror;
    ObjectModel model{};

    explicit Model(int32_t count) : segments(size_t(count)) {
        for (int32_t s = 0; s < count; ++s) {
            segments[size_t(s)] = ModelSegment{};
            segments[size_t(s)].parent = s - 1;
        }
        Bind();
    }
    void Bind() {
        model.version = kModelVersion;
        model.segmentCount = int32_t(segments.size());
        model.segments = segments.data();
        model.mirrorTable = mirror.empty() ? nullptr : mirror.data();
    }
    void Offset(int32_t s, float x, float y, float z) { segments[size_t(s)].offset = Vector(x, y, z, 0.0f); }
    const ObjectModel* operator->() const { return &model; }
    const ObjectModel* Get() const { return &model; }
};

// Empties the registry after each test.
class AnimTest : public testing::Test {
public:
    ~AnimTest() override { ANIM_ResetRegistry(); }
};

inline AnimSegmentDesc Segment() {
    return AnimSegmentDesc{};
}

}  // namespace animtest

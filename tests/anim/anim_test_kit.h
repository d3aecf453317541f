#pragma once
// Animation fixtures made with the data kit: blocks placed in registry
// buffers as a load places them, and small models.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "anim/anim_pools.h"
#include "anim/anim_registry.h"
#include "anim/anim_validate.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tools/anim/anim_assembler.h"
#include "tools/anim/anim_writer.h"
#include "world/game_tracker.h"
#include "world/instance/blend_curves.h"
#include "world/instance/instance_anim.h"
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
    const int32_t row = ANIM_FindLoadedAnim(id);
    if (!ANIM_ValidateBlock(static_cast<uint8_t*>(buffer), uint32_t(bytes.size()), problem, sizeof problem)) {
        ANIM_RefuseAnim(row);
        return nullptr;
    }
    ANIM_AcceptAnim(row);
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

// A chain of segments 1, 2, ... each `step` further along y from its parent.
inline std::vector<ObjectDesc::Segment> Chain(int32_t count, float step) {
    std::vector<ObjectDesc::Segment> segments(static_cast<size_t>(count));
    for (int32_t s = 0; s < count; ++s) {
        segments[size_t(s)].parent = s - 1;
        segments[size_t(s)].offset[1] = s == 0 ? 0.0f : step;
    }
    return segments;
}

inline AnimProgramImage Program(const std::string& text) {
    AnimProgramImage image;
    std::string error;
    EXPECT_TRUE(ANIMASM_Assemble(text, &image, &error)) << error;
    return image;
}

// Animated objects of the data kit, loaded through the object tracker and
// born as instances; the animation pools are fresh for each test and the
// frame lasts one frame of 1/30 s (100 ticks).
class AnimWorldTest : public instancetest::InstanceTest {
public:
    AnimWorldTest() {
        ANIM_ResetControllerPools();
        ANIM_InitBlendCurves();
        savedTimeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
    }
    ~AnimWorldTest() override { g_gameTracker.timeMult = savedTimeMult; }

    // An object with a chain model and animations: animation number n is
    // blocks[n] (id 100 + n); row r of its table is entries[r].
    static ObjectDesc Animated(const std::string& name, int32_t id, int32_t segments,
                               const std::vector<AnimBlockDesc>& blocks, const std::vector<AnimEntryDesc>& entries) {
        ObjectDesc o = worldtest::Object(name, id);
        o.segments = segments;
        o.segmentRecords = Chain(segments, 10.0f);
        for (size_t n = 0; n < blocks.size(); ++n) {
            std::string error;
            o.animations.push_back({int16_t(100 + id * 10 + n), ANIMKIT_BuildBlock(blocks[n], &error)});
            EXPECT_TRUE(error.empty()) << error;
        }
        for (const AnimEntryDesc& e : entries) o.animEntries.push_back(ANIMKIT_Entry(e));
        return o;
    }

    // Loads the kit's objects and births one instance of the first.
    Instance* Start() {
        Open();
        object = Load(kit.objects[0].id);
        instance = Born(object);
        return instance;
    }

    AnimSection& Section(int32_t n = 0) { return instance->anim->sections[n]; }
    AnimLayer& Layer(int32_t n = 0) { return Section().layers[n]; }

    // Events the section's layers send, as (code, a, b).
    struct Event {
        int32_t code;
        intptr_t a, b;
    };
    std::vector<Event> events;
    // The request queue hands its owner's callback the section as the data
    // word with some codes, so the listener is found without it.
    static inline AnimWorldTest* s_listener;
    static void Collect(AnimSection*, int32_t, int32_t code, intptr_t a, intptr_t b, void*) {
        s_listener->events.push_back({code, a, b});
    }
    void Listen() {
        s_listener = this;
        Section().SetEventTarget(Collect, this);
    }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> out;
        for (const Event& e : events) out.push_back(e.code);
        return out;
    }

    // The matrices: the instance's root from its placement, then the pose.
    void Build() {
        Matrix& root = instance->matrices[-1];
        root.FromEulerZYX(instance->rotation);
        root.SetTranslation(instance->position);
        Section().matrices = instance->matrices;
        instance->anim->BuildMatrices();
    }

    ObjectData* object = nullptr;
    Instance* instance = nullptr;
    float savedTimeMult = 1.0f;
};

// One animation: its segments' channels from a function of (segment,
// channel, frame), or unanimated where it gives nothing.
template <class Fn>
AnimBlockDesc Block(int32_t segments, uint16_t frames, int16_t ticks, Fn fn) {
    AnimBlockDesc d;
    d.frameCount = frames;
    d.ticksPerFrame = ticks;
    d.segments.resize(size_t(segments));
    for (int32_t s = 0; s < segments; ++s)
        for (int k = 0; k < 9; ++k) {
            std::vector<float> values;
            bool animated = false;
            for (int f = 0; f < frames; ++f) {
                float v = 0.0f;
                if (fn(s, k, f, &v)) animated = true;
                values.push_back(v);
            }
            if (animated) d.segments[size_t(s)].channels[size_t(k)] = AnimChannelDesc{values, {}};
        }
    return d;
}

// An animation that animates nothing.
inline AnimBlockDesc Still(int32_t segments, uint16_t frames, int16_t ticks) {
    return Block(segments, frames, ticks, [](int32_t, int, int, float*) { return false; });
}

// Ten frames of 10 ticks that hold one segment turned about z by an angle
// (radians); the others are not animated.
inline AnimBlockDesc Turned(int32_t segments, int32_t turnedSegment, float angle) {
    AnimBlockDesc d = Still(segments, 10, 10);
    d.segments[size_t(turnedSegment)].channels[ANIMCH_ROT_Z] = AnimChannelDesc{std::vector<float>(10, angle), {}};
    return d;
}

}  // namespace animtest

// Skeletons of 60 segments playing three layers blended by entry kind 3,
// advanced and posed into segment matrices every frame, against a plain
// reference: the same blocks decoded channel by channel, the weighted layers
// summed, each matrix built from its rotation vector and composed down the
// hierarchy, without sections, layers or caches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_decode.h"
#include "anim/anim_pools.h"
#include "anim/anim_registry.h"
#include "anim/anim_validate.h"
#include "bench/paired.h"
#include "tools/anim/anim_writer.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kSegments = 60;
constexpr int32_t kSkeletons = 32;
constexpr int32_t kLayers = 3;
constexpr uint16_t kFrames = 60;
constexpr int16_t kTicks = 100;
// Stepping by exactly kTicks moves each clock one whole frame and leaves its fraction alone, so a
// skeleton starting at tick 37 interpolates at 0.37 on every frame.
constexpr float kStep = 100.0f;  // one frame of 1/30 s
constexpr float kX = 0.3f, kY = 0.4f;

// Six chains of ten segments hang on the root.
int32_t ParentOf(int32_t s) {
    // A parent's index is lower than its child's, which lets one ascending pass compose the
    // hierarchy. Segment 10 hangs on 9, while 11 has remainder 1 and starts a new chain on the
    // root.
    return s == 0 ? -1 : (s % 10 == 1 ? 0 : s - 1);
}

// Rotations keyed every 6 frames, translations constant, and per-frame
// scales on a few segments; layer l moves with its own phase.
AnimBlockDesc Layer(int32_t l) {
    AnimBlockDesc d;
    d.frameCount = kFrames;
    d.ticksPerFrame = kTicks;
    d.segments.resize(kSegments);
    for (int32_t s = 0; s < kSegments; ++s) {
        AnimSegmentDesc& seg = d.segments[size_t(s)];
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<AnimKey> keys;
            for (int f = 0; f < kFrames; f += 6)
                keys.push_back({f, 0.4f * sinf(0.1f * float(f + 7 * s + 13 * axis + 29 * l))});
            // The loop's last key falls on frame 54, so this one closes the channel on the final
            // frame, 59, with zero.
            keys.push_back({kFrames - 1, 0.0f});
            seg.channels[size_t(ANIMCH_ROT_X + axis)] = AnimChannelDesc::Keys(keys);
            // The root gets no translation channels. The other segments hold (0, 5, 0), the same
            // as their model offset.
            if (s != 0) seg.channels[size_t(ANIMCH_MOVE_X + axis)] = AnimChannelDesc::Constant(axis == 1 ? 5.0f : 0.0f);
        }
        // This picks segments 3, 15, 27, 39 and 51, with one X scale sample per frame between 0.9
        // and 1.1.
        if (s % 12 == 3) {
            std::vector<float> scale;
            for (int f = 0; f < kFrames; ++f) scale.push_back(1.0f + 0.1f * sinf(0.2f * float(f + l)));
            seg.channels[ANIMCH_SCALE_X] = AnimChannelDesc{scale, {}};
        }
    }
    return d;
}

// Owns the data the animated side plays. The model, the object and the sections hold pointers into
// these members, so a Scene must stay where it was built and its vectors must not grow after the
// constructor.
struct Scene {
    std::vector<ModelSegment> segments;
    ObjectModel model{};
    std::vector<AnimIdPair> ids;
    AnimEntry entry{};
    ObjectData object{};
    const AnimData* blocks[kLayers] = {};
    std::vector<Instance*> instances;
    std::vector<AnimComponent> components;
    std::vector<std::vector<Matrix>> matrices;

    Scene() {
        segments.resize(kSegments);
        for (int32_t s = 0; s < kSegments; ++s) {
            segments[size_t(s)] = ModelSegment{};
            segments[size_t(s)].parent = ParentOf(s);
            segments[size_t(s)].offset = Vector(0.0f, s == 0 ? 0.0f : 5.0f, 0.0f);
        }
        model.version = kModelVersion;
        model.segmentCount = kSegments;
        model.segments = segments.data();
        for (int32_t l = 0; l < kLayers; ++l) {
            const std::vector<uint8_t> bytes = ANIMKIT_BuildBlock(Layer(l));
            void* buffer = ANIM_AcquireAnimBuffer(9000 + l, uint32_t(bytes.size()));
            memcpy(buffer, bytes.data(), bytes.size());
            char problem[160];
            const int32_t row = ANIM_FindLoadedAnim(9000 + l);
            // The block is checked in the buffer it will be played from, and its row is accepted
            // only after the check passes. A failure ends the program, so no timing is taken on a
            // bad block.
            if (!ANIM_ValidateBlock(static_cast<uint8_t*>(buffer), uint32_t(bytes.size()), problem, sizeof problem))
                abort();
            ANIM_AcceptAnim(row);
            ids.push_back({int16_t(9000 + l), int16_t(row)});
            // The reference reads this same buffer, so both sides decode identical bytes.
            blocks[l] = static_cast<const AnimData*>(buffer);
        }
        // The closing pair is not counted in animIdCount, which stays at kLayers.
        ids.push_back({-1, -1});
        AnimEntryDesc e;
        e.anims = {0, 1, 2};
        e.entryKind = 3;
        entry = ANIMKIT_Entry(e);
        object.animIds = ids.data();
        object.animIdCount = kLayers;
        object.animTable = &entry;
        object.animCount = 1;
        ANIM_ResetControllerPools();
        components.resize(kSkeletons);
        matrices.resize(kSkeletons, std::vector<Matrix>(kSegments + 1, MATH_IdentityMatrix));
        for (int32_t i = 0; i < kSkeletons; ++i) {
            Instance* instance = new Instance{};
            instance->object = &object;
            instances.push_back(instance);
            AnimComponent& c = components[size_t(i)];
            c.Init(instance, 1);
            AnimSection& section = c.sections[0];
            section.SetModel(&model);
            // Each skeleton has kSegments + 1 matrices and the section is given the second, which
            // leaves one slot in front of the root's matrix.
            section.matrices = &matrices[size_t(i)][1];
            section.weightParams[0] = kX;
            section.weightParams[1] = kY;
            section.PlayAnimEntry(&entry, 0);
            // Start times lie 37 ticks apart, from 0 to 1147 for the last skeleton, so the
            // skeletons differ in both frame and fraction. Reference seeds its clocks with the
            // same formula; change both together.
            section.SetTimeAll(float(i * 37 % (kFrames * kTicks)));
        }
    }

    void Frame() {
        for (AnimComponent& c : components) {
            c.AdvanceAllBy(kStep);
            c.sections[0].ClearMotionFlags();
            c.BuildMatrices();
        }
        benchmark::DoNotOptimize(matrices.data());
    }
};

// The reference: one clock per skeleton, a plain decode of every channel.
struct Reference {
    const Scene& scene;
    std::vector<float> clocks;
    std::vector<std::vector<Matrix>> matrices;
    // Scratch pose shared by all skeletons. Decode adds into it, so Frame must zero it before the
    // first layer of each skeleton.
    PoseRecord pose[kSegments];

    explicit Reference(const Scene& s) : scene(s) {
        for (int32_t i = 0; i < kSkeletons; ++i) clocks.push_back(float(i * 37 % (kFrames * kTicks)));
        matrices.resize(kSkeletons, std::vector<Matrix>(kSegments, MATH_IdentityMatrix));
    }

    // Adds one layer, scaled by weight, into pose. The time must lie in [0, kFrames * kTicks),
    // which the fmodf in Frame ensures.
    void Decode(const AnimData* anim, float time, float weight) {
        const int32_t frame = int32_t(time / kTicks);
        // The pose moves from the previous frame towards the current one, and frame 0 comes from
        // the last. Time 137 gives frame 1, prev 0 and u 0.37; time 37 gives frame 0, prev 59 and
        // the same u.
        const int32_t prev = frame > 0 ? frame - 1 : kFrames - 1;
        const float u = (time - float(frame * kTicks)) / kTicks;
        AnimMaskReader masks[3];
        ANIM_OpenMaskStreams(anim, 0, &masks[0], &masks[1], &masks[2]);
        const uint8_t* block = ANIM_DataSectionStart(anim, 0);
        for (int32_t s = 0; s < kSegments; ++s) {
            // Rotation, scale and translation at the frame before (a) and the frame (b).
            float a[9] = {0, 0, 0, 1, 1, 1, 0, s == 0 ? 0.0f : 5.0f, 0};
            float b[9];
            for (int kind = 0; kind < 3; ++kind) {
                // The masks are streams with one entry per segment, so all three are read for
                // every segment, even when no channel follows.
                const uint32_t mask = ANIM_ReadMask3(&masks[kind]);
                for (int axis = 0; axis < 3; ++axis) {
                    // A channel absent from the mask keeps its default at both ends, so it
                    // interpolates to a constant: no rotation, unit scale, or the segment's
                    // offset.
                    b[3 * kind + axis] = a[3 * kind + axis];
                    if (!(mask & (1u << axis))) continue;
                    a[3 * kind + axis] = ANIM_ChannelValue(block, prev);
                    b[3 * kind + axis] = ANIM_ChannelValue(block, frame);
                    // Channels lie back to back and vary in size, so the cursor moves only past
                    // those present, in kind, axis order. Skipping one would misread everything
                    // after it.
                    block += ANIM_ChannelSize(block, kFrames);
                }
            }
            // Rotations turn the short way.
            Vector ra(a[0], a[1], a[2], 0.0f);
            // Rotation vectors a full turn apart describe the same orientation, and blending them
            // component by component would spin the long way. Only the earlier value is adjusted,
            // before the interpolation below.
            ANIM_NearestRotation(&ra, Vector(b[0], b[1], b[2], 0.0f));
            a[0] = ra.x;
            a[1] = ra.y;
            a[2] = ra.z;
            float* fields[3] = {&pose[s].rotation.x, &pose[s].scale.x, &pose[s].translation.x};
            // Index k / 3 selects the field and k % 3 the axis, so k = 7 is translation Y. This
            // relies on x, y and z being adjacent floats.
            for (int k = 0; k < 9; ++k) fields[k / 3][k % 3] += weight * (a[k] + (b[k] - a[k]) * u);
        }
    }

    void Frame() {
        // With kX 0.3 and kY 0.4 the weights are 0.42, 0.18 and 0.4. They sum to 1, so a scale of
        // 1 in every layer stays 1 after summing.
        const float w[kLayers] = {(1 - kY) * (1 - kX), (1 - kY) * kX, kY};
        const float length = float(kFrames) * kTicks;
        for (int32_t i = 0; i < kSkeletons; ++i) {
            // Wraps at 6000 ticks, so 5937 + 100 becomes 37.
            clocks[size_t(i)] = fmodf(clocks[size_t(i)] + kStep, length);
            memset(static_cast<void*>(pose), 0, sizeof pose);
            for (int32_t l = 0; l < kLayers; ++l) Decode(scene.blocks[l], clocks[size_t(i)], w[l]);
            std::vector<Matrix>& m = matrices[size_t(i)];
            for (int32_t s = 0; s < kSegments; ++s) {
                Matrix local;
                local.FromRotationVector(pose[s].rotation);
                local.ScaleColumns(pose[s].scale);
                local.SetTranslation(pose[s].translation);
                const int32_t parent = ParentOf(s);
                if (parent < 0)
                    m[size_t(s)] = local;
                else
                    MATH_MatrixMultiply(&m[size_t(s)], m[size_t(parent)], local);
            }
        }
        benchmark::DoNotOptimize(matrices.data());
    }
};

void BM_AnimOverReference(benchmark::State& state) {
    // Built once and kept for the whole process, so setup stays out of the timed work when the
    // library calls this function again. The scene comes first because the reference keeps a
    // reference to it.
    static Scene* scene = new Scene();
    static Reference* reference = new Reference(*scene);
    BENCH_RunPaired(
        state, kSkeletons, "anim", "reference", [&] { scene->Frame(); }, [&] { reference->Frame(); });
}
BENCHMARK(BM_AnimOverReference)->Name("Skeletons/AnimOverReference")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// Animation blocks: placed in the registry as a load places them, checked,
// and when accepted decoded at every frame into a skeleton's pose by layers
// starting at several segments (with key cursors and without, which must
// agree), with the root sampled along the way.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim/anim_decode.h"
#include "anim/anim_registry.h"
#include "anim/anim_validate.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/anim/anim_writer.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kId = 77;

// The model points into `segments`, so that vector must not be resized after FUZZ_Start. `pose`
// takes the decode with cursors and `walked` the one without.
struct Skeleton {
    std::vector<ModelSegment> segments = std::vector<ModelSegment>(kAnimMaxSegments);
    ObjectModel model{};
    std::vector<PoseRecord> pose = std::vector<PoseRecord>(kAnimMaxSegments);
    std::vector<PoseRecord> walked = std::vector<PoseRecord>(kAnimMaxSegments);
};
Skeleton* g_skeleton;

// A layer decodes with its key cursors and again walking every channel from
// its first key: the poses must agree bit for bit.
void DecodeBothWays(AnimDecodeSlice slice, uint32_t* cursors, int32_t frame) {
    PoseRecord* pose = g_skeleton->pose.data();
    // The slice is a copy, so switching its cursors on and off doesn't reach the caller; the
    // cursor values do carry over from frame to frame.
    slice.keyCursors = cursors;
    ANIM_DecodeKeylist(slice, &g_skeleton->model, pose, frame, 0.5f, 1.0f, 0.0f, true, false, false, nullptr, false);
    slice.keyCursors = nullptr;
    PoseRecord* walked = g_skeleton->walked.data();
    ANIM_DecodeKeylist(slice, &g_skeleton->model, walked, frame, 0.5f, 1.0f, 0.0f, true, false, false, nullptr, false);
    // Compares the whole arrays, segments outside the slice included: both start alike and get the
    // same series of decodes, so those must match too.
    if (memcmp(pose, walked, sizeof(PoseRecord) * kAnimMaxSegments) != 0) {
        fprintf(stderr, "key cursors changed the pose at frame %d\n", int(frame));
        abort();
    }
}

void Decode(const AnimData* anim) {
    ObjectModel& model = g_skeleton->model;
    // Up to two segments more than the animation has, so the decoder also meets model segments
    // without data.
    model.segmentCount = std::min<int32_t>(anim->segmentCount + 2, kAnimMaxSegments);
    // Goes one frame past the count, and stops at 40 to bound the work for each input.
    const int32_t frames = std::min<int32_t>(anim->frameCount + 1, 40);
    for (int32_t section = 0; section < std::min<int32_t>(anim->sectionCount, 4); ++section) {
        // With 3 animated segments the model has 5, and the starts are 0, 1 and 1, giving slices
        // of 5, 4 and 4 segments.
        for (int32_t first : {0, 1, int32_t(anim->segmentCount) / 2}) {
            if (first >= model.segmentCount) continue;
            const AnimDecodeSlice slice{anim, first, model.segmentCount - first, section, section % 2 == 1};
            // Forward, then back over every other frame.
            uint32_t cursors = 0;
            // The cursors start at 0 for each slice and are kept between the two passes. For 7
            // frames the passes are 0 to 7, then 7, 5, 3, 1, so cursors left at late keys must
            // also serve earlier frames.
            for (int32_t frame = 0; frame < frames; ++frame) DecodeBothWays(slice, &cursors, frame);
            for (int32_t frame = frames - 1; frame >= 0; frame -= 2) DecodeBothWays(slice, &cursors, frame);
        }
    }
    Quaternion rotation;
    Vector translation;
    for (int32_t frame = 0; frame < frames; ++frame)
        ANIM_SampleRoot(anim, float(frame) * float(anim->ticksPerFrame) + 0.5f, &rotation, &translation);
    ANIM_HasRootMotion(anim);
}

}  // namespace

void FUZZ_Start() {
    g_skeleton = new Skeleton;
    // Makes one long chain: segment 0 gets parent -1 and each other segment hangs from the one
    // before it.
    for (int32_t s = 0; s < kAnimMaxSegments; ++s) g_skeleton->segments[size_t(s)].parent = s - 1;
    g_skeleton->model.version = kModelVersion;
    g_skeleton->model.segments = g_skeleton->segments.data();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    // Empty inputs and those above 1 MiB end here, before the registry is touched.
    if (size == 0 || size > (1u << 20)) return;
    void* buffer = ANIM_AcquireAnimBuffer(kId, uint32_t(size));
    if (!buffer) return;
    memcpy(buffer, data, size);
    const int32_t row = ANIM_FindLoadedAnim(kId);
    char problem[160];
    // Decode trusts the counts and offsets in the block, so only a block that passes this check
    // may be accepted and reach it.
    if (!ANIM_ValidateBlock(static_cast<uint8_t*>(buffer), uint32_t(size), problem, sizeof problem)) {
        ANIM_RefuseAnim(row);
        return;
    }
    ANIM_AcceptAnim(row);
    Decode(ANIM_GetCheckedAnim(row));
}

void FUZZ_Finish(const char*) {
    // Runs after refused and accepted inputs alike, so the next one can acquire the same id in an
    // empty registry.
    ANIM_ResetRegistry();
}

void FUZZ_WriteSeeds() {
    AnimBlockDesc desc;
    desc.frameCount = 7;
    desc.segments.resize(3);
    // Frames run from 0 to 6, so the last key falls on the last frame, and the uneven gaps of 2
    // and 4 give in-between frames to work out.
    desc.segments[0].channels[ANIMCH_ROT_X] = AnimChannelDesc::Keys({{0, 1.0f}, {2, 3.0f}, {6, 7.0f}});
    desc.segments[0].channels[ANIMCH_MOVE_Y] = AnimChannelDesc{{0, 1, 2, 3, 4, 5, 6}, {}};
    desc.segments[1].channels[ANIMCH_SCALE_Z] = AnimChannelDesc::Constant(2.0f);
    desc.segments[2].channels[ANIMCH_ROT_Z] = AnimChannelDesc::Keys({{0, 0.0f}, {6, 1.0f}});
    // Two sections, starting at segments 0 and 2, so Decode runs its section loop with both values
    // of the slice's last flag.
    desc.sectionFirstSegments = {0, 2};
    FUZZ_WriteSeed("three-segments.anim", ANIMKIT_BuildBlock(desc));
    AnimBlockDesc still;
    still.segments.resize(1);
    still.segments[0].channels[ANIMCH_MOVE_X] = AnimChannelDesc::Constant(5.0f);
    still.forceAllMasks = true;
    FUZZ_WriteSeed("still.anim", ANIMKIT_BuildBlock(still));
}

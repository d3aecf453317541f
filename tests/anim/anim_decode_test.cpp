// Animation blocks from the data kit decoded into pose records: keyed
// channels, the frame before the first, the short way round, the mask bit
// stream, defaults past the animated segments, and a randomized round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_decode.h"
#include "core/util/random.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

constexpr float kPi = 3.14159265f;

// Decodes one layer over a model's segments at a frame, weight 1, into
// fresh records.
std::vector<PoseRecord> Decode(const AnimData* anim, const Model& model, int32_t frame, float fraction, bool looping,
                               int32_t first = 0, int32_t count = -1, int32_t section = 0) {
    std::vector<PoseRecord> pose(kAnimMaxSegments);
    if (count < 0) count = model->segmentCount;
    const AnimDecodeSlice slice{anim, first, count, section, looping};
    ANIM_DecodeKeylist(slice, model.Get(), pose.data(), frame, fraction, 1.0f, 0.0f, true, false, false, nullptr,
                       false);
    return pose;
}

class AnimDecodeTest : public AnimTest {};

TEST_F(AnimDecodeTest, AKeyedChannelWalksItsSpans) {
    AnimBlockDesc desc;
    desc.frameCount = 7;
    desc.segments.resize(1);
    desc.segments[0].channels[ANIMCH_ROT_X] = AnimChannelDesc::Keys({{0, 1.0f}, {2, 3.0f}, {6, 7.0f}});
    const AnimData* anim = Place(desc, 1);
    ASSERT_NE(anim, nullptr);
    // The block: start value 1 and deltas 2, 4 over spans 2 and 4.
    const uint8_t* block = ANIM_DataSectionStart(anim, 0);
    ASSERT_EQ(ANIM_ReadU16(block), kAnimChannelKeyed);
    EXPECT_EQ(block[4], 2);
    EXPECT_EQ(block[5], 4);
    EXPECT_EQ(ANIM_ReadFloat(block + 12), 2.0f);
    const struct {
        int32_t frame;
        float value;
    } cases[] = {{0, 1.0f}, {2, 3.0f}, {4, 5.0f}, {6, 7.0f}, {3, 4.0f}, {1, 2.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ANIM_KeyValue(block, c.frame), c.value) << "frame " << c.frame;
}

// Past its last key a keyed channel holds it; a span of 0 lands on its next
// key; a block of an unknown kind gives 0. Checks at load keep such blocks
// out, the decoder stays sound anyway.
TEST_F(AnimDecodeTest, KeyWalksStopAtTheirLastKeyAndEmptySpansLandOnTheNext) {
    AnimBlockDesc desc;
    desc.frameCount = 12;
    desc.segments.resize(1);
    desc.segments[0].channels[ANIMCH_ROT_X] = AnimChannelDesc::Keys({{0, 1.0f}, {2, 3.0f}, {6, 7.0f}});
    std::vector<uint8_t> bytes = ANIMKIT_BuildBlock(desc);
    const uint32_t block = uint32_t(ANIM_ReadS32(bytes.data() + 32)) + 32;
    EXPECT_FLOAT_EQ(ANIM_KeyValue(bytes.data() + block, 11), 7.0f);
    bytes[block + 4] = 0;  // the first span
    EXPECT_FLOAT_EQ(ANIM_KeyValue(bytes.data() + block, 0), 3.0f);
    EXPECT_FLOAT_EQ(ANIM_KeyValue(bytes.data() + block, 2), 5.0f);
    bytes[block] = 7;  // the kind
    EXPECT_EQ(ANIM_ChannelValue(bytes.data() + block, 3), 0.0f);
    EXPECT_EQ(ANIM_ChannelSize(bytes.data() + block, 12), 0u);
}

TEST_F(AnimDecodeTest, MaskedRangesAreSteppedOverAndTheRestDecodesInPlace) {
    AnimBlockDesc desc;
    desc.frameCount = 3;
    desc.segments.resize(6);
    for (int32_t s = 0; s < 6; ++s) {
        desc.segments[size_t(s)].channels[ANIMCH_MOVE_Z] = AnimChannelDesc{{float(s), float(s), 10.0f * float(s)}, {}};
        desc.segments[size_t(s)].channels[ANIMCH_ROT_Y] = AnimChannelDesc::Keys({{0, 0.0f}, {2, float(s)}});
    }
    const AnimData* anim = Place(desc, 1);
    ASSERT_NE(anim, nullptr);
    const Model model(6);
    const std::vector<BoneMask> mask = ANIMKIT_BoneMask({{1.0f, 0, 1}, {0.0f, 2, 3}, {0.5f, 4, 5}});
    for (bool skip : {false, true}) {
        std::vector<PoseRecord> pose(kAnimMaxSegments);
        for (PoseRecord& p : pose) p.translation.z = -1.0f;
        ANIM_DecodeKeylist(AnimDecodeSlice{anim, 0, 6, 0, false}, model.Get(), pose.data(), 2, 1.0f, 1.0f, 0.0f, false,
                           true, false, mask.data(), skip);
        EXPECT_FLOAT_EQ(pose[1].translation.z, 10.0f) << "skip " << skip;
        // Weight 0 keeps the record as it was.
        EXPECT_FLOAT_EQ(pose[2].translation.z, -1.0f) << "skip " << skip;
        // Weight 0.5 blends half of the record with half of the value.
        EXPECT_FLOAT_EQ(pose[5].translation.z, 0.5f * -1.0f + 0.5f * 50.0f) << "skip " << skip;
        EXPECT_FLOAT_EQ(pose[5].rotation.y, 0.5f * 5.0f) << "skip " << skip;
    }
}

TEST_F(AnimDecodeTest, TheFrameBeforeTheFirstIsTheLastOnlyWhenLooping) {
    AnimBlockDesc desc;
    desc.frameCount = 5;
    desc.segments.resize(2);
    desc.segments[1].channels[ANIMCH_MOVE_X] = AnimChannelDesc{{0.0f, 10.0f, 20.0f, 30.0f, 40.0f}, {}};
    const AnimData* anim = Place(desc, 1);
    ASSERT_NE(anim, nullptr);
    const Model model(2);
    // Frame f with fraction u lies between frame f - 1 and frame f.
    EXPECT_FLOAT_EQ(Decode(anim, model, 0, 0.25f, true)[1].translation.x, 40.0f - 0.25f * 40.0f);
    EXPECT_FLOAT_EQ(Decode(anim, model, 0, 0.25f, false)[1].translation.x, 0.0f);
    EXPECT_FLOAT_EQ(Decode(anim, model, 3, 0.5f, false)[1].translation.x, 25.0f);
}

TEST_F(AnimDecodeTest, ARotationAcrossHalfATurnTakesTheShortWay) {
    AnimBlockDesc desc;
    desc.frameCount = 2;
    desc.segments.resize(2);
    desc.segments[1].channels[ANIMCH_ROT_Z] = AnimChannelDesc{{3.0f, -3.0f}, {}};
    const AnimData* anim = Place(desc, 1);
    ASSERT_NE(anim, nullptr);
    const Model model(2);
    // Halfway from 3.0 to -3.0 about z is pi (the same rotation as -pi), not 0.
    const Vector r = Decode(anim, model, 1, 0.5f, false)[1].rotation;
    EXPECT_NEAR(fabsf(r.z), kPi, 1e-5f);
    const float from = 3.0f - 2.0f * kPi;
    EXPECT_NEAR(Decode(anim, model, 1, 0.25f, false)[1].rotation.z, from + (-3.0f - from) * 0.25f, 1e-5f);
}

// Rotation vectors on either side of half a turn apart, near the cheap
// early test's bound and the exact one, against the same rule worked in
// double precision: within half a turn nothing changes; beyond it the
// rotation loses whole turns along its own axis.
TEST(AnimNearestRotation, OnlyRotationsMoreThanHalfATurnApartLoseWholeTurns) {
    const double kTwoPiD = 6.283185307179586;
    struct Case {
        Vector from, toward;
    };
    const Case cases[] = {
        {Vector(0.5f, 0.0f, 0.0f), Vector(0.5f + 0.990f * kPi, 0.0f, 0.0f)},  // inside the early bound
        {Vector(0.5f, 0.0f, 0.0f), Vector(0.5f + 0.9975f * kPi, 0.0f, 0.0f)},  // between the bounds
        {Vector(0.5f, 0.0f, 0.0f), Vector(0.5f + 1.0025f * kPi, 0.0f, 0.0f)},  // just past half a turn
        {Vector(1.0f, 2.0f, -2.0f), Vector(-1.0f, -2.0f, 2.0f)},                // 6 apart, on three axes
        {Vector(2.0f, -1.0f, 2.0f), Vector(-0.5f, 0.5f, -3.0f)},                 // about 5.8 apart, slanted
        {Vector(9.0f, 0.0f, 0.0f), Vector(-9.0f, 0.0f, 0.0f)},                  // nearly three turns apart
        {Vector(0.0f, 0.0f, 0.0f), Vector(4.0f, 0.0f, 0.0f)},                   // no rotation to shorten
    };
    for (const Case& c : cases) {
        const double dx = double(c.toward.x) - c.from.x, dy = double(c.toward.y) - c.from.y,
                     dz = double(c.toward.z) - c.from.z;
        const double apart = std::sqrt(dx * dx + dy * dy + dz * dz) / kTwoPiD;
        const double length = std::sqrt(double(c.from.x) * c.from.x + double(c.from.y) * c.from.y +
                                        double(c.from.z) * c.from.z);
        const double k = apart <= 0.5 || length == 0.0 ? 0.0 : kTwoPiD * std::round(apart) / length;
        Vector r = c.from;
        ANIM_NearestRotation(&r, c.toward);
        SCOPED_TRACE(testing::Message() << "from " << c.from.x << "," << c.from.y << "," << c.from.z);
        EXPECT_NEAR(r.x, c.from.x * (1.0 - k), 1e-4);
        EXPECT_NEAR(r.y, c.from.y * (1.0 - k), 1e-4);
        EXPECT_NEAR(r.z, c.from.z * (1.0 - k), 1e-4);
    }
}

TEST_F(AnimDecodeTest, MaskArraysOfElevenSegmentsAreRoundedToBytes) {
    AnimBlockDesc desc;
    desc.frameCount = 1;
    desc.segments.resize(11);
    desc.segments[10].channels[ANIMCH_ROT_Y] = AnimChannelDesc::Constant(0.5f);
    desc.segments[0].channels[ANIMCH_SCALE_Z] = AnimChannelDesc::Constant(2.0f);
    desc.segments[3].channels[ANIMCH_MOVE_X] = AnimChannelDesc::Constant(7.0f);
    const AnimData* anim = Place(desc, 1);
    ASSERT_NE(anim, nullptr);
    AnimMaskReader r, s, t;
    ANIM_OpenMaskStreams(anim, 0, &r, &s, &t);
    EXPECT_EQ(r.bit, 8u);
    EXPECT_EQ(s.bit, 48u);  // 33 bits of rotation masks rounded up to 40
    EXPECT_EQ(t.bit, 88u);
    ANIM_OpenMaskStreams(anim, 10, &r, &s, &t);
    EXPECT_EQ(ANIM_ReadMask3(&r), 2u);  // bits 38..40 straddle the first word
    const Model model(11);
    const std::vector<PoseRecord> pose = Decode(anim, model, 0, 1.0f, false);
    EXPECT_EQ(pose[10].rotation.y, 0.5f);
    EXPECT_EQ(pose[0].scale.z, 2.0f);
    EXPECT_EQ(pose[3].translation.x, 7.0f);
    EXPECT_EQ(pose[4].translation.x, 0.0f);
}

TEST_F(AnimDecodeTest, SegmentsBeyondTheAnimatedOnesGetTheirDefaultRecords) {
    AnimBlockDesc desc;
    desc.frameCount = 1;
    desc.segments.resize(2);
    desc.segments[1].channels[ANIMCH_ROT_X] = AnimChannelDesc::Constant(1.0f);
    const AnimData* anim = Place(desc, 1);
    ASSERT_NE(anim, nullptr);
    Model model(5);
    for (int32_t s = 0; s < 5; ++s) model.Offset(s, float(s), 2.0f * float(s), 0.0f);
    std::vector<PoseRecord> pose(kAnimMaxSegments);
    for (PoseRecord& p : pose) memset(&p, 0x7F, sizeof p);  // left over from another section
    const AnimDecodeSlice slice{anim, 0, 5, 0, false};
    ANIM_DecodeKeylist(slice, model.Get(), pose.data(), 0, 1.0f, 1.0f, 0.0f, true, false, false, nullptr, false);
    EXPECT_EQ(pose[1].rotation.x, 1.0f);
    for (int32_t s = 2; s < 5; ++s) {
        EXPECT_EQ(pose[size_t(s)].translation.x, float(s));
        EXPECT_EQ(pose[size_t(s)].translation.y, 2.0f * float(s));
        EXPECT_EQ(pose[size_t(s)].scale.x, 1.0f);
        EXPECT_EQ(pose[size_t(s)].rotation.z, 0.0f);
        EXPECT_EQ(pose[size_t(s)].quaternion.w, 1.0f);
    }
    EXPECT_NE(pose[5].scale.x, 1.0f);  // outside the layer: untouched
}

// What a channel of the round trip is meant to give at a frame.
struct Meant {
    int kind = -1;  // -1 unanimated, 0 per frame, 1 constant, 2 keys
    std::vector<float> perFrame;
    std::vector<AnimKey> keys;

    float At(int32_t f, float unanimated) const {
        if (kind < 0) return unanimated;
        if (kind == 1) return perFrame[0];
        if (kind == 0) return perFrame[size_t(f)];
        size_t i = 0;
        while (i + 1 < keys.size() && keys[i + 1].frame <= f) ++i;
        if (i + 1 == keys.size()) return keys[i].value;
        const AnimKey a = keys[i], b = keys[i + 1];
        return a.value + (b.value - a.value) * float(f - a.frame) / float(b.frame - a.frame);
    }
};

TEST_F(AnimDecodeTest, EveryKindOfChannelWrittenByTheKitDecodesToTheValuesMeantAtEveryFrame) {
    RandomGenerator random;
    random.Seed(20240613);
    auto uniform = [&](float a, float b) { return a + (b - a) * float(random.Next() % 100000) / 99999.0f; };
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        AnimBlockDesc desc;
        desc.frameCount = uint16_t(1 + random.Next() % (round == 0 ? 600 : 40));
        desc.ticksPerFrame = int16_t(1 + random.Next() % 200);
        const int32_t segments = int32_t(1 + random.Next() % 12);
        const int32_t split =
            segments > 1 && random.Next() % 2 ? int32_t(1 + random.Next() % uint32_t(segments - 1)) : 0;
        if (split) desc.sectionFirstSegments = {0, split};
        desc.segments.resize(size_t(segments));
        std::vector<std::array<Meant, 9>> meant(static_cast<size_t>(segments));
        for (int32_t s = 0; s < segments; ++s) {
            for (int k = 0; k < 9; ++k) {
                Meant& m = meant[size_t(s)][size_t(k)];
                m.kind = int(random.Next() % 4) - 1;
                const float range = k < 3 ? 0.5f : 50.0f;  // rotations stay within half a turn of each other
                if (m.kind == 1) m.perFrame = {uniform(-range, range)};
                if (m.kind == 0)
                    for (int f = 0; f < desc.frameCount; ++f) m.perFrame.push_back(uniform(-range, range));
                if (m.kind == 2) {
                    for (int32_t f = 0; f < desc.frameCount; f += int32_t(1 + random.Next() % 300))
                        m.keys.push_back({f, uniform(-range, range)});
                    if (m.keys.back().frame != desc.frameCount - 1)
                        m.keys.push_back({desc.frameCount - 1, uniform(-range, range)});
                    if (desc.frameCount == 1) m.keys.resize(1);
                }
                if (m.kind == 0 && desc.frameCount == 1) m.kind = 1;  // one value is a constant
                if (m.kind >= 0) desc.segments[size_t(s)].channels[size_t(k)] = AnimChannelDesc{m.perFrame, m.keys};
            }
        }
        const AnimData* anim = Place(desc, round + 1);
        ASSERT_NE(anim, nullptr);
        Model model(segments);
        for (int32_t s = 0; s < segments; ++s) model.Offset(s, 1.0f, float(s), -2.0f);
        const float defaults[9] = {0, 0, 0, 1, 1, 1, 1, 0, -2};
        for (int32_t f = 0; f < desc.frameCount; ++f) {
            // Two layers when the block has two data sections.
            std::vector<PoseRecord> pose = Decode(anim, model, f, 1.0f, false, 0, split ? split : segments, 0);
            if (split) {
                const std::vector<PoseRecord> rest = Decode(anim, model, f, 1.0f, false, split, segments - split, 1);
                for (int32_t s = split; s < segments; ++s) pose[size_t(s)] = rest[size_t(s)];
            }
            const int32_t prev = f > 0 ? f - 1 : 0;
            for (int32_t s = 0; s < segments; ++s) {
                const PoseRecord& p = pose[size_t(s)];
                const float got[9] = {p.rotation.x, p.rotation.y,    p.rotation.z,    p.scale.x,      p.scale.y,
                                      p.scale.z,    p.translation.x, p.translation.y, p.translation.z};
                for (int k = 0; k < 9; ++k) {
                    float d = defaults[k];
                    if (k == 7) d = float(s);
                    // The root keeps the scale and translation of the frame before.
                    const int32_t at = s == 0 && k >= 3 ? prev : f;
                    const float want = meant[size_t(s)][size_t(k)].At(at, d);
                    ASSERT_NEAR(got[k], want, 1e-3f * (1.0f + fabsf(want)))
                        << "frame " << f << " segment " << s << " channel " << k;
                }
            }
        }
    }
}

// --- Key cursors --------------------------------------------------------------
// A layer's cursors resume each keyed channel's walk where its last sample
// left it; every decode with them must give, bit for bit, what a decode that
// walks every channel from its first key gives.

// A block of random channels: keys with gaps from one frame to past the
// 255 a span byte holds, per-frame and constant channels, and with two data
// sections when `split` is not 0.
AnimBlockDesc RandomBlock(RandomGenerator& random, int32_t segments, int32_t split) {
    auto uniform = [&](float a, float b) { return a + (b - a) * float(random.Next() % 100000) / 99999.0f; };
    AnimBlockDesc desc;
    desc.frameCount = uint16_t(1 + random.Next() % (random.Next() % 4 == 0 ? 700 : 60));
    desc.segments.resize(size_t(segments));
    if (split) desc.sectionFirstSegments = {0, split};
    for (AnimSegmentDesc& segment : desc.segments) {
        for (int k = 0; k < 9; ++k) {
            const uint32_t kind = random.Next() % 5;
            const float range = k < 3 ? 3.0f : 20.0f;  // rotations that often need the short way
            if (kind == 0) continue;
            if (kind == 1) {
                segment.channels[size_t(k)] = AnimChannelDesc::Constant(uniform(-range, range));
            } else if (kind == 2 && desc.frameCount > 1) {
                std::vector<float> values;
                for (int f = 0; f < desc.frameCount; ++f) values.push_back(uniform(-range, range));
                segment.channels[size_t(k)] = AnimChannelDesc{values, {}};
            } else {
                std::vector<AnimKey> keys;
                const int32_t longest = random.Next() % 3 == 0 ? 300 : 8;
                for (int32_t f = 0; f < desc.frameCount; f += 1 + int32_t(random.Next() % uint32_t(longest)))
                    keys.push_back({f, uniform(-range, range)});
                if (keys.back().frame != desc.frameCount - 1)
                    keys.push_back({desc.frameCount - 1, uniform(-range, range)});
                segment.channels[size_t(k)] = AnimChannelDesc::Keys(keys);
            }
        }
    }
    return desc;
}

// The next frame of a layer's clock: mostly on by one, sometimes staying,
// skipping a few, jumping back or far ahead, or wrapping to the start.
int32_t NextFrame(RandomGenerator& random, int32_t frame, int32_t frames) {
    const uint32_t step = random.Next() % 20;
    int32_t next = frame + 1;
    if (step < 3)
        next = frame;
    else if (step < 5)
        next = frame + 2 + int32_t(random.Next() % 4);
    else if (step < 7)
        next = frame - int32_t(random.Next() % 8);
    else if (step < 8)
        next = int32_t(random.Next() % uint32_t(frames));
    else if (step < 9)
        next = 0;
    return next >= frames || next < 0 ? 0 : next;
}

// One layer of a test: its slice, its frame and its cursors.
struct CursorLayer {
    AnimDecodeSlice slice;
    int32_t frame = 0;
    uint32_t handle = 0;
};

// Two pose buffers and a bone mask with ranges of weight 0, made once so
// that decoding allocates nothing.
struct PosePair {
    std::vector<PoseRecord> with = std::vector<PoseRecord>(kAnimMaxSegments);
    std::vector<PoseRecord> without = std::vector<PoseRecord>(kAnimMaxSegments);
    std::vector<BoneMask> mask = ANIMKIT_BoneMask({{1.0f, 0, 1}, {0.0f, 2, 4}, {0.5f, 5, 8}, {1.0f, 9, 99}});
};

// Decodes a layer at its frame with its cursors and with none, from the same
// records, and expects the same bits. The bone mask, and whether its ranges
// of weight 0 are stepped over, change from decode to decode as a section's
// may while its layers keep their cursors.
void ExpectCursorsChangeNothing(RandomGenerator& random, CursorLayer& layer, const Model& model, PosePair& poses,
                                const char* where) {
    std::vector<PoseRecord>& with = poses.with;
    std::vector<PoseRecord>& without = poses.without;
    for (size_t s = 0; s < with.size(); ++s) {
        float* f = &with[s].rotation.x;
        for (int k = 0; k < 16; ++k) f[k] = float(int32_t(random.Next() % 2001) - 1000) / 100.0f;
    }
    memcpy(static_cast<void*>(without.data()), with.data(), sizeof(PoseRecord) * with.size());
    const float fraction = float(random.Next() % 101) / 100.0f;
    const float c = 0.25f + float(random.Next() % 4) / 4.0f, d = float(random.Next() % 3) / 2.0f;
    const uint32_t mode = random.Next() % 4;
    const bool initialise = mode == 0, blend = mode == 1, relative = mode == 2;
    const BoneMask* mask = random.Next() % 2 ? poses.mask.data() : nullptr;
    const bool skipMasked = random.Next() % 2 == 0;
    AnimDecodeSlice slice = layer.slice;
    slice.keyCursors = &layer.handle;
    ANIM_DecodeKeylist(slice, model.Get(), with.data(), layer.frame, fraction, c, d, initialise, blend, relative, mask,
                       skipMasked);
    slice.keyCursors = nullptr;
    ANIM_DecodeKeylist(slice, model.Get(), without.data(), layer.frame, fraction, c, d, initialise, blend, relative,
                       mask, skipMasked);
    for (size_t s = 0; s < with.size(); ++s)
        ASSERT_EQ(memcmp(&with[s], &without[s], sizeof(PoseRecord)), 0)
            << where << ": segment " << s << " at frame " << layer.frame;
}

TEST_F(AnimDecodeTest, KeyCursorsGiveExactlyTheValuesOfWalksFromTheFirstKey) {
    RandomGenerator random;
    random.Seed(51);
    for (int round = 0; round < 40; ++round) {
        const int32_t segments = int32_t(1 + random.Next() % 14);
        const int32_t split =
            segments > 2 && random.Next() % 2 ? int32_t(1 + random.Next() % uint32_t(segments - 1)) : 0;
        const AnimData* anim = Place(RandomBlock(random, segments, split), round + 1);
        ASSERT_NE(anim, nullptr) << "round " << round;
        Model model(segments);
        for (int32_t s = 0; s < segments; ++s) model.Offset(s, 1.0f, float(s), -2.0f);
        if (segments > 3) model.segments[2].flags = 0x10;
        // Layers over each data section from several first segments.
        std::vector<CursorLayer> layers;
        for (int32_t section = 0; section < (split ? 2 : 1); ++section) {
            const int32_t from = section == 0 ? 0 : split;
            for (int32_t first : {from, from + int32_t(random.Next() % 3)})
                layers.push_back({AnimDecodeSlice{anim, first, segments - first, section, random.Next() % 2 == 0}});
        }
        PosePair poses;
        for (int step = 0; step < 120; ++step) {
            for (size_t l = 0; l < layers.size(); ++l) {
                CursorLayer& layer = layers[l];
                layer.frame = NextFrame(random, layer.frame, anim->frameCount);
                const std::string where = "round " + std::to_string(round) + " layer " + std::to_string(l);
                ExpectCursorsChangeNothing(random, layer, model, poses, where.c_str());
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Long keylists played with far jumps both ways: forward by a frame for a
// while, then far ahead, far back, to a random frame or to the start.
TEST_F(AnimDecodeTest, FarJumpsOverLongKeylistsGiveExactlyTheValuesOfWalksFromTheFirstKey) {
    RandomGenerator random;
    random.Seed(53);
    AnimBlockDesc desc;
    desc.frameCount = 3000;
    desc.segments.resize(1);
    for (int k = 0; k < 9; ++k) {
        std::vector<AnimKey> keys;
        for (int32_t f = 0; f < desc.frameCount; f += 1 + int32_t(random.Next() % 3))
            keys.push_back({f, float(int32_t(random.Next() % 2001) - 1000) / 300.0f});
        if (keys.back().frame != desc.frameCount - 1) keys.push_back({desc.frameCount - 1, 0.5f});
        desc.segments[0].channels[size_t(k)] = AnimChannelDesc::Keys(keys);
    }
    const AnimData* anim = Place(desc, 1);
    ASSERT_NE(anim, nullptr);
    const Model model(1);
    PosePair poses;
    const int32_t frames = anim->frameCount;
    std::vector<CursorLayer> layers(40, CursorLayer{AnimDecodeSlice{anim, 0, 1, 0, false}});
    for (int step = 0; step < 120; ++step) {
        for (size_t l = 0; l < layers.size(); ++l) {
            CursorLayer& layer = layers[l];
            const uint32_t move = random.Next() % 6;
            int32_t next = layer.frame + 1;
            if (move == 0)
                next = layer.frame + 200 + int32_t(random.Next() % 2000);
            else if (move == 1)
                next = layer.frame - 200 - int32_t(random.Next() % 2000);
            else if (move == 2)
                next = int32_t(random.Next() % uint32_t(frames));
            else if (move == 3)
                next = 0;
            layer.frame = next >= frames || next < 0 ? int32_t(random.Next() % uint32_t(frames)) : next;
            const std::string where = "layer " + std::to_string(l) + " step " + std::to_string(step);
            ExpectCursorsChangeNothing(random, layer, model, poses, where.c_str());
            if (HasFatalFailure()) return;
        }
    }
}

// A layer's cursors never outlive its block: a block placed where a freed
// one was is walked from its own first keys.
TEST_F(AnimDecodeTest, KeyCursorsOfAFreedBlockAreNotUsedForTheBlockInItsPlace) {
    auto block = [](float step) {
        AnimBlockDesc desc;
        desc.frameCount = 40;
        desc.segments.resize(1);
        std::vector<AnimKey> keys;
        for (int32_t f = 0; f < 39; f += 3) keys.push_back({f, step * float(f)});
        keys.push_back({39, 0.0f});
        desc.segments[0].channels[ANIMCH_ROT_X] = AnimChannelDesc::Keys(keys);
        return desc;
    };
    // Everything the test needs is made before the first block, so that the
    // second is given the first one's place.
    const std::vector<uint8_t> firstBytes = ANIMKIT_BuildBlock(block(0.01f));
    const std::vector<uint8_t> secondBytes = ANIMKIT_BuildBlock(block(-0.02f));
    const Model model(1);
    PosePair poses;
    RandomGenerator random;
    random.Seed(7);
    const AnimData* first = Place(firstBytes, 1);
    ASSERT_NE(first, nullptr);
    CursorLayer layer{AnimDecodeSlice{first, 0, 1, 0, true}};
    for (layer.frame = 0; layer.frame < 30; ++layer.frame)
        ExpectCursorsChangeNothing(random, layer, model, poses, "first");
    ANIM_ReleaseAnim(ANIM_FindLoadedAnim(1));
    const AnimData* second = Place(secondBytes, 2);
    ASSERT_EQ(second, first) << "the heap should give the freed block's place to one of the same size";
    for (; layer.frame < 40; ++layer.frame) ExpectCursorsChangeNothing(random, layer, model, poses, "second");
}

// More layers than the cursor store holds at once: it starts again and
// every layer keeps its values.
TEST_F(AnimDecodeTest, LayersBeyondTheCursorStoreKeepTheirValues) {
    RandomGenerator random;
    random.Seed(52);
    const AnimData* anim = Place(RandomBlock(random, 6, 0), 1);
    ASSERT_NE(anim, nullptr);
    const Model model(6);
    std::vector<CursorLayer> layers(5000, CursorLayer{AnimDecodeSlice{anim, 0, 6, 0, true}});
    PosePair poses;
    for (int round = 0; round < 3; ++round) {
        for (size_t l = 0; l < layers.size(); ++l) {
            layers[l].frame = NextFrame(random, layers[l].frame, anim->frameCount);
            const std::string where = "layer " + std::to_string(l);
            ExpectCursorsChangeNothing(random, layers[l], model, poses, where.c_str());
            if (HasFatalFailure()) return;
        }
    }
}

// --- Channel plans ------------------------------------------------------------
// What a layer's walk meets is read once per slice and shared by the layers
// playing it; a decode from it must give what a walk over the blocks gives.

// One layer goes from slice to slice and back (other anim, data section,
// first segment, segment count) while a second stays on each for a while, so
// that slices are met again after others and plans are shared.
TEST_F(AnimDecodeTest, ALayerThatChangesSliceDecodesItsNewSlice) {
    RandomGenerator random;
    random.Seed(61);
    const AnimData* one = Place(RandomBlock(random, 9, 4), 1);
    const AnimData* two = Place(RandomBlock(random, 12, 0), 2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    Model model(12);
    for (int32_t s = 0; s < 12; ++s) model.Offset(s, float(s), 2.0f, -1.0f);
    // Each slice differs from the one before in one thing at least.
    const AnimDecodeSlice slices[] = {
        {one, 0, 9, 0, true},  {one, 1, 8, 0, true},  {one, 4, 5, 1, false},
        {two, 0, 12, 0, true}, {two, 3, 9, 0, false}, {two, 3, 5, 0, false},
        {one, 0, 4, 0, true},  {one, 4, 5, 1, false}, {two, 0, 12, 0, true},
    };
    PosePair poses;
    CursorLayer moving, staying;
    for (size_t n = 0; n < std::size(slices); ++n) {
        moving.slice = slices[n];
        if (n % 2 == 0) staying.slice = slices[n];
        for (int step = 0; step < 12; ++step) {
            for (CursorLayer* layer : {&moving, &staying}) {
                layer->frame = NextFrame(random, layer->frame, layer->slice.anim->frameCount);
                const std::string where = "slice " + std::to_string(n) + " step " + std::to_string(step);
                ExpectCursorsChangeNothing(random, *layer, model, poses, where.c_str());
                if (HasFatalFailure()) return;
            }
        }
    }
}

// A block freed and another of the same size but laid out otherwise placed
// where it was: a layer that played the first, and a layer new to the
// second, decode the second's own channels.
TEST_F(AnimDecodeTest, APlanOfAFreedBlockIsNotUsedForTheBlockInItsPlace) {
    auto block = [](bool swapped) {
        AnimBlockDesc desc;
        desc.frameCount = 4;
        desc.segments.resize(2);
        const AnimChannelDesc constant = AnimChannelDesc::Constant(swapped ? -2.0f : 1.5f);
        const AnimChannelDesc perFrame{{0.5f, 1.0f, 2.0f, 4.0f}, {}};
        desc.segments[0].channels[ANIMCH_ROT_X] = swapped ? perFrame : constant;
        desc.segments[1].channels[ANIMCH_MOVE_Y] = swapped ? constant : perFrame;
        return desc;
    };
    const std::vector<uint8_t> firstBytes = ANIMKIT_BuildBlock(block(false));
    const std::vector<uint8_t> secondBytes = ANIMKIT_BuildBlock(block(true));
    ASSERT_EQ(firstBytes.size(), secondBytes.size());
    const Model model(2);
    PosePair poses;
    RandomGenerator random;
    random.Seed(8);
    const AnimData* first = Place(firstBytes, 1);
    ASSERT_NE(first, nullptr);
    CursorLayer old{AnimDecodeSlice{first, 0, 2, 0, true}};
    for (old.frame = 0; old.frame < 4; ++old.frame) ExpectCursorsChangeNothing(random, old, model, poses, "first");
    ANIM_ReleaseAnim(ANIM_FindLoadedAnim(1));
    const AnimData* second = Place(secondBytes, 2);
    ASSERT_EQ(second, first) << "the heap should give the freed block's place to one of the same size";
    CursorLayer fresh{AnimDecodeSlice{second, 0, 2, 0, true}};
    for (CursorLayer* layer : {&old, &fresh}) {
        for (layer->frame = 0; layer->frame < 4; ++layer->frame)
            ExpectCursorsChangeNothing(random, *layer, model, poses, layer == &old ? "old layer" : "new layer");
    }
    // The second block's own values: a rotation per frame on segment 0.
    std::vector<PoseRecord> pose(kAnimMaxSegments);
    uint32_t handle = 0;
    AnimDecodeSlice slice{second, 0, 2, 0, true, &handle};
    ANIM_DecodeKeylist(slice, model.Get(), pose.data(), 3, 0.0f, 1.0f, 0.0f, true, false, false, nullptr, false);
    EXPECT_EQ(pose[0].rotation.x, 2.0f);  // frame 2's value: the fraction into frame 3 is 0
    EXPECT_EQ(pose[1].translation.y, -2.0f);
}

// Section 1 played from segment 0 runs out of blocks in the middle of
// segment 0: the channels before take section 1's blocks in turn, and the
// rest stay at their defaults, with the cursors and plan as without.
TEST_F(AnimDecodeTest, BlocksThatRunOutInTheMiddleOfASegmentLeaveTheRestAtTheirDefaults) {
    AnimBlockDesc desc;
    desc.frameCount = 3;
    desc.segments.resize(2);
    desc.sectionFirstSegments = {0, 1};
    AnimSegmentDesc& head = desc.segments[0];
    head.channels[ANIMCH_ROT_X] = AnimChannelDesc::Keys({{0, 0.1f}, {2, 0.3f}});
    head.channels[ANIMCH_ROT_Y] = AnimChannelDesc::Constant(0.2f);
    head.channels[ANIMCH_MOVE_Z] = AnimChannelDesc::Constant(7.0f);
    AnimSegmentDesc& tail = desc.segments[1];
    tail.channels[ANIMCH_SCALE_X] = AnimChannelDesc{{0.25f, 0.5f, 0.75f}, {}};
    tail.channels[ANIMCH_MOVE_X] = AnimChannelDesc::Constant(3.0f);
    const AnimData* anim = Place(desc, 1);
    ASSERT_NE(anim, nullptr);
    Model model(2);
    model.Offset(0, 1.0f, 2.0f, 4.0f);
    model.Offset(1, 8.0f, 16.0f, 32.0f);
    PosePair poses;
    RandomGenerator random;
    random.Seed(9);
    CursorLayer layer{AnimDecodeSlice{anim, 0, 2, 1, false}};
    for (int round = 0; round < 2; ++round)
        for (layer.frame = 0; layer.frame < 3; ++layer.frame)
            ExpectCursorsChangeNothing(random, layer, model, poses, "section 1 from segment 0");
    // At frame 2 with no fraction, the values of frame 1.
    std::vector<PoseRecord> pose(kAnimMaxSegments);
    AnimDecodeSlice slice = layer.slice;
    slice.keyCursors = &layer.handle;
    ANIM_DecodeKeylist(slice, model.Get(), pose.data(), 2, 0.0f, 1.0f, 0.0f, true, false, false, nullptr, false);
    const float want[2][9] = {{0.5f, 3.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 4.0f},
                              {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 8.0f, 16.0f, 32.0f}};
    for (int s = 0; s < 2; ++s) {
        const float got[9] = {pose[s].rotation.x,    pose[s].rotation.y,    pose[s].rotation.z,
                              pose[s].scale.x,       pose[s].scale.y,       pose[s].scale.z,
                              pose[s].translation.x, pose[s].translation.y, pose[s].translation.z};
        for (int k = 0; k < 9; ++k) EXPECT_EQ(got[k], want[s][k]) << "segment " << s << " channel " << k;
    }
}

// Layers over many slices of long blocks, more plans than the store holds
// at once: it starts again and every layer keeps its values.
TEST_F(AnimDecodeTest, LayersBeyondThePlanStoreKeepTheirValues) {
    RandomGenerator random;
    random.Seed(62);
    const Model model(kAnimMaxSegments);
    std::vector<CursorLayer> layers;
    for (int32_t id = 1; id <= 3; ++id) {
        const AnimData* anim = Place(RandomBlock(random, kAnimMaxSegments, 0), id);
        ASSERT_NE(anim, nullptr);
        for (int32_t first = 0; first < kAnimMaxSegments; ++first)
            layers.push_back({AnimDecodeSlice{anim, first, kAnimMaxSegments - first, 0, true}});
    }
    PosePair poses;
    for (int round = 0; round < 2; ++round) {
        for (size_t l = 0; l < layers.size(); ++l) {
            layers[l].frame = NextFrame(random, layers[l].frame, layers[l].slice.anim->frameCount);
            const std::string where = "layer " + std::to_string(l);
            ExpectCursorsChangeNothing(random, layers[l], model, poses, where.c_str());
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace

// Animation blocks are outside input: a damaged block is refused before
// anything reads it, and whatever passes the checks decodes inside its bytes.
#include <gtest/gtest.h>

#include <functional>

#include "anim/anim_decode.h"
#include "core/util/random.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

// Three segments over 12 frames, one of each channel kind, two data sections.
AnimBlockDesc Sample() {
    AnimBlockDesc desc;
    desc.frameCount = 12;
    desc.segments.resize(3);
    std::vector<float> wave;
    for (int f = 0; f < 12; ++f) wave.push_back(float(f) * 0.1f);
    desc.segments[0].channels[ANIMCH_MOVE_Y] = AnimChannelDesc{wave, {}};
    // Keys at frames 0, 5 and 11 make spans of 5 and 6 frames, which together reach the last of
    // the 12 frames.
    desc.segments[1].channels[ANIMCH_ROT_X] = AnimChannelDesc::Keys({{0, 0.0f}, {5, 1.0f}, {11, -1.0f}});
    desc.segments[1].channels[ANIMCH_SCALE_Z] = AnimChannelDesc::Constant(2.0f);
    desc.segments[2].channels[ANIMCH_ROT_Y] = AnimChannelDesc{wave, {}};
    // Section 0 takes segments 0 and 1, and section 1 begins at segment 2.
    desc.sectionFirstSegments = {0, 2};
    return desc;
}

// The text starts out empty, so the caller gets an empty reason when the validator writes none.
bool Valid(const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
    char problem[160] = "";
    const bool ok = ANIM_ValidateBlock(bytes.data(), uint32_t(bytes.size()), problem, sizeof problem);
    if (why) *why = problem;
    return ok;
}

// Copied bytewise because the offset need not be aligned; the caller must keep it inside the
// block.
void Poke16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    memcpy(b.data() + at, &v, 2);
}
void Poke32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    memcpy(b.data() + at, &v, 4);
}

class AnimValidateTest : public AnimTest {};

TEST_F(AnimValidateTest, EachKindOfDamageIsNamed) {
    const std::vector<uint8_t> good = ANIMKIT_BuildBlock(Sample());
    // If the undamaged block failed, the refusals below would prove nothing.
    ASSERT_TRUE(Valid(good));
    // Where things lie in the sample: two offset entries, one mask word.
    const size_t section0 = 32 + 0 + ANIM_ReadS32(good.data() + 32);
    // Skips a 4-byte channel head and twelve 4-byte floats, 52 bytes in all.
    const size_t keyed = section0 + 4 + 4 * 12;  // after the root's per-frame channel
    // Guards the computed offset: if the layout shifted, the pokes below would damage something
    // other than the keyed channel.
    ASSERT_EQ(ANIM_ReadU16(good.data() + keyed), kAnimChannelKeyed);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* problem;
    };
    // Section offsets are signed and count from byte 32, where their table starts: -64 gives byte
    // -32, before the block.
    const Case cases[] = {
        {"no frames", [](std::vector<uint8_t>& b) { Poke16(b, 26, 0); }, "no frames"},
        {"no ticks", [](std::vector<uint8_t>& b) { Poke16(b, 28, 0); }, "ticks per frame"},
        {"offset table", [](std::vector<uint8_t>& b) { b[31] = 200; }, "offset table"},
        {"masks", [](std::vector<uint8_t>& b) { b[30] = 250; }, "channel masks"},
        {"section start", [](std::vector<uint8_t>& b) { Poke32(b, 36, 0x10000); }, "begins outside"},
        {"section before the block", [](std::vector<uint8_t>& b) { Poke32(b, 32, uint32_t(-64)); }, "begins outside"},
        {"kind", [&](std::vector<uint8_t>& b) { Poke16(b, keyed, 3); }, "unknown kind"},
        {"no keys", [&](std::vector<uint8_t>& b) { Poke16(b, keyed + 2, 0); }, "no keys"},
        {"span of 0", [&](std::vector<uint8_t>& b) { b[keyed + 4] = 0; }, "span of 0"},
        {"spans short", [&](std::vector<uint8_t>& b) { b[keyed + 5] = 1; }, "do not cover"},
        {"cut", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }, "past the end"},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(20); }, "no header"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up and hide which check refused
        // it.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        std::string why;
        EXPECT_FALSE(Valid(bytes, &why)) << c.what;
        // Looks for the expected reason too, since a block refused by some other check would leave
        // this one untested.
        EXPECT_NE(why.find(c.problem), std::string::npos) << c.what << ": " << why;
    }
}

TEST_F(AnimValidateTest, FlippedAndCutBlocksAreRefusedOrDecodeInsideTheirBytes) {
    const std::vector<uint8_t> good = ANIMKIT_BuildBlock(Sample());
    // Eight segments against the sample's three, so slices also ask for segments that the block
    // does not animate.
    const Model model(8);
    RandomGenerator random;
    random.Seed(77);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = good;
        // 100 of the 400 rounds cut the block; the rest flip one to three bits.
        if (round % 4 == 0) {
            bytes.resize(random.Next() % bytes.size());
        } else {
            for (uint32_t n = 1 + random.Next() % 3; n > 0; --n) bytes[random.Next() % bytes.size()] ^= uint8_t(1u << (random.Next() % 8));
        }
        // A new id each round, because Place expects one that is not loaded and accepted blocks
        // keep their rows until the fixture empties the registry.
        const AnimData* anim = Place(bytes, 1000 + round);
        if (!anim) {
            ++refused;
            continue;
        }
        // Accepted: every layer slice at every frame reads only the block.
        std::vector<PoseRecord> pose(kAnimMaxSegments);
        // The section and frame counts are read from the block itself, so they may be flipped
        // values that passed the checks. Each slice runs from its first segment to the model's
        // last.
        for (int32_t section = 0; section < anim->sectionCount; ++section)
            for (int32_t first = 0; first < 8; ++first)
                for (int32_t f = 0; f < anim->frameCount; ++f)
                    ANIM_DecodeKeylist(AnimDecodeSlice{anim, first, 8 - first, section, true}, model.Get(), pose.data(), f,
                                       0.5f, 1.0f, 0.0f, true, false, false, nullptr, false);
        // The result does not matter; the call is made for the reads it does.
        ANIM_HasRootMotion(anim);
        Quaternion q;
        Vector t;
        // Samples at the full length, past the start of the last frame: 12 frames of 10 ticks
        // would give 120, while the last begins at 110.
        ANIM_SampleRoot(anim, float(anim->frameCount) * anim->ticksPerFrame, &q, &t);
    }
    // The cuts alone can account for only 100, so at least one block with flipped bits must be
    // refused as well.
    EXPECT_GT(refused, 100);
}

}  // namespace

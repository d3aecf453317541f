// The room reverb: the presets and level that reach it, the hand-over of its
// values to the mix, and what it makes of an impulse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/effects/reverb.h"
#include "platform/host/sound_kit.h"

namespace {

class ReverbTest : public testing::Test {
protected:
    ReverbTest() {
        g_reverb.Init();
        SNDDRV_ResetReverbPreset();
        SNDDRV_SetReverbLevel(1, 0);
        SNDDRV_SetReverbPreset(1, 0);
    }
    // Frames of stereo floats through the float path.
    static std::vector<float> Mix(std::vector<float> in) {
        std::vector<float> out(in.size());
        g_reverb.MixType(kSoundKitMixerFloat, in.data(), out.data(), int32_t(in.size() / 2));
        return out;
    }
    static std::vector<float> Impulse(int32_t frames, float left, float right) {
        std::vector<float> v(2 * size_t(frames), 0.0f);
        v[0] = left;
        v[1] = right;
        return v;
    }
};

TEST_F(ReverbTest, PresetZeroDoublesTheInputAndFeedsNoComb) {
    // Preset 0 at every level: dry 2 x (1 + 0) = 2, no wet.
    for (int32_t level : {0, 16384, 32767}) {
        SNDDRV_SetReverbLevel(1, level);
        EXPECT_EQ(g_reverb.GetDry(), 2.0f) << level;
        EXPECT_EQ(g_reverb.GetWet(), 0.0f) << level;
    }
    std::vector<float> in(2 * 3000);
    for (size_t k = 0; k < in.size(); ++k) in[k] = float(int(k % 97) - 48) * 100.0f;
    const std::vector<float> out = Mix(in);
    for (size_t k = 0; k < in.size(); ++k) ASSERT_EQ(out[k], 2.0f * in[k]) << k;
    // Nothing went into the delay lines: a room preset now hears silence.
    SNDDRV_SetReverbPreset(1, 4);
    const std::vector<float> tail = Mix(std::vector<float>(2 * 3000, 0.0f));
    for (float v : tail) ASSERT_EQ(v, 0.0f);
}

// Preset 0 over a tail: the tail is held (full feedback, no damping), twice
// the input is heard and none of it goes in, so back at a room preset the
// tail is the same whatever preset 0 was given.
TEST_F(ReverbTest, PresetZeroHoldsATailWithoutFeedingIt) {
    auto tailAfter = [](float loud) {
        g_reverb.Init();
        SNDDRV_ResetReverbPreset();
        SNDDRV_SetReverbLevel(1, 32767);
        SNDDRV_SetReverbPreset(1, 4);
        Mix(Impulse(2000, 1000.0f, -500.0f));
        SNDDRV_SetReverbPreset(1, 0);
        const std::vector<float> in(2 * 1500, loud);
        const std::vector<float> held = Mix(in);
        for (size_t k = 0; k < in.size(); ++k) EXPECT_EQ(held[k], 2.0f * in[k]) << k;
        SNDDRV_SetReverbPreset(1, 4);
        return Mix(std::vector<float>(2 * 3000, 0.0f));
    };
    const std::vector<float> quiet = tailAfter(0.0f);
    EXPECT_EQ(tailAfter(3000.0f), quiet);
    float largest = 0.0f;
    for (float v : quiet) largest = std::max(largest, std::fabs(v));
    EXPECT_GT(largest, 1.0f);
}

TEST_F(ReverbTest, PresetsAndLevelsComeOnlyThroughTargetOneAndChangeEnough) {
    struct Case {
        const char* what;
        int32_t target, preset, level;  // preset -1: none set
        int32_t expectedPreset;
        float expectedLevel;
    };
    const Case cases[] = {
        {"a level", 1, -1, 16384, 0, 0.5f},
        {"a change of 0.0035 is ignored", 1, -1, 16500, 0, 0.5f},
        {"a change of 0.012 is taken", 1, -1, 16794, 0, 16794.0f / 32768.0f},
        {"target 0 is ignored", 0, 5, 0, 0, 16794.0f / 32768.0f},
        {"a preset", 1, 3, -1, 3, 16794.0f / 32768.0f},
        {"a preset outside 0 to 6 is 0", 1, 9, -1, 0, 16794.0f / 32768.0f},
        {"negative too", 1, -7, -1, 0, 16794.0f / 32768.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.level >= 0) SNDDRV_SetReverbLevel(c.target, c.level);
        if (c.preset != -1) SNDDRV_SetReverbPreset(c.target, c.preset);
        EXPECT_EQ(SNDDRV_GetReverbPreset(), c.expectedPreset);
        EXPECT_FLOAT_EQ(SNDDRV_GetReverbLevel(), c.expectedLevel);
    }
    // Preset 4 at level 0.5: wet 3 x 0.5 x 0.67, dry 2 x (0.35 + 0.65 x 0.5),
    // room 0.28 x 0.7 + 0.7, damping 0.4 x 0.24, width 0.7.
    SNDDRV_SetReverbLevel(1, 16384);
    SNDDRV_SetReverbPreset(1, 4);
    const SoftwareReverb::Params& p = g_reverb.Pending();
    const float wet = 3.0f * 0.5f * 0.67f;
    EXPECT_FLOAT_EQ(p.dry, 2.0f * (0.35f + 0.65f * 0.5f));
    EXPECT_FLOAT_EQ(p.feedback, 0.28f * 0.7f + 0.7f);
    EXPECT_FLOAT_EQ(p.damp1, 0.4f * 0.24f);
    EXPECT_FLOAT_EQ(p.damp2, 1.0f - 0.4f * 0.24f);
    EXPECT_FLOAT_EQ(p.wet1, wet * 1.7f / 2.0f);
    EXPECT_FLOAT_EQ(p.wet2, wet * 0.3f / 2.0f);
    EXPECT_FLOAT_EQ(p.gain, 0.015f);
}

TEST_F(ReverbTest, AnImpulsesFirstWetSamplesComeAfterTheFirstCombs) {
    // Width 1: each side hears only its own combs; no dry sound.
    SNDDRV_SetReverbLevel(1, 32767);
    SNDDRV_SetReverbPreset(1, 4);
    g_reverb.SetWidth(1.0f);
    g_reverb.SetDry(0.0f);
    const std::vector<float> out = Mix(Impulse(1300, 1000.0f, 1000.0f));
    int32_t firstLeft = -1, firstRight = -1;
    for (int32_t f = 0; f < 1300; ++f) {
        if (firstLeft < 0 && out[2 * size_t(f)] != 0.0f) firstLeft = f;
        if (firstRight < 0 && out[2 * size_t(f) + 1] != 0.0f) firstRight = f;
    }
    EXPECT_EQ(firstLeft, 1116);
    EXPECT_EQ(firstRight, 1139);
    // The first echo is the input (2000 x 0.015) through the four
    // all-passes, each of which answers a new value with its negative,
    // times wet1.
    EXPECT_FLOAT_EQ(out[2 * 1116], 30.0f * g_reverb.Pending().wet1);
}

TEST_F(ReverbTest, TheSixteenBitPathScalesAndClamps) {
    struct Case {
        int16_t in;
        int16_t out;
    };
    // Dry 2: in / 32768 x 2, doubled, clamped to 2, x 16383.5, rounded
    // (4096: 0.5 x 16383.5 = 8191.75).
    const Case cases[] = {{0, 0}, {4096, 8192}, {-4096, -8192}, {16384, 32767}, {30000, 32767}, {-30000, -32767}};
    for (const Case& c : cases) {
        int16_t in[2] = {c.in, c.in}, out[2] = {};
        g_reverb.MixType(2, in, out, 1);
        EXPECT_EQ(out[0], c.out) << c.in;
        EXPECT_EQ(out[1], c.out) << c.in;
    }
    // Mixer type 1 passes the buffer on untouched.
    int16_t in[2] = {1, 2}, out[2] = {7, 7};
    EXPECT_EQ(g_reverb.MixType(1, in, out, 1), out);
    EXPECT_EQ(out[0], 7);
}

TEST_F(ReverbTest, ValuesSetWhileABlockIsMixedWaitForTheNextBlock) {
    // The mix takes the values at the start of its block, whole.
    SNDDRV_SetReverbPreset(1, 0);
    std::vector<float> out = Mix(Impulse(4, 100.0f, 0.0f));
    EXPECT_EQ(out[0], 200.0f);
    g_reverb.SetDry(0.5f);
    out = Mix(Impulse(4, 100.0f, 0.0f));
    EXPECT_EQ(out[0], 50.0f);
}

}  // namespace

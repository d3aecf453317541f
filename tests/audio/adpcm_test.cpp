// The game's ADPCM: the decoder against the format's rules and a plain
// scalar decoder written here, the data kit's encoder against the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/driver/adpcm.h"
#include "core/util/random.h"
#include "tools/audio/audio_kit.h"

namespace {

// The format written out plainly: steps clamped to 8191 and scaled by 4,
// differences floored, lanes of four summed with saturation (lane 0 takes
// the previous group's last sample, then each lane adds the one before,
// then the one two before).
std::vector<int16_t> ScalarDecode(const uint8_t* block) {
    static const int kSteps[89] = {
        7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    auto sat = [](int v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; };
    const int first = int16_t(block[0] | block[1] << 8);
    int index = block[2] > 88 ? 88 : block[2];
    int lanes[64];
    lanes[0] = first;
    for (int k = 1; k < 64; ++k) {
        const int code = (block[4 + k / 2] >> (k % 2 ? 4 : 0)) & 15;
        const int step = std::min(kSteps[index], 8191);
        const int magnitude = (2 * (code & 7) + 1) * step;
        // Floor division by 8 of a signed product.
        const int signedProduct = code & 8 ? -magnitude : magnitude;
        lanes[k] = signedProduct >= 0 ? signedProduct / 8 : -((-signedProduct + 7) / 8);
        index = std::clamp(index + kAdjust[code & 7], 0, 88);
    }
    std::vector<int16_t> out(64);
    int previous = 0;
    for (int g = 0; g < 64; g += 4) {
        int v[4] = {lanes[g], lanes[g + 1], lanes[g + 2], lanes[g + 3]};
        if (g > 0) v[0] = sat(v[0] + previous);
        const int w[4] = {v[0], sat(v[1] + v[0]), sat(v[2] + v[1]), sat(v[3] + v[2])};
        const int x[4] = {w[0], w[1], sat(w[2] + w[0]), sat(w[3] + w[1])};
        for (int j = 0; j < 4; ++j) out[g + j] = int16_t(x[j]);
        previous = x[3];
    }
    return out;
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& blocks) {
    std::vector<int16_t> out(blocks.size() / kAdpcmBlockBytes * kAdpcmBlockSamples);
    SNDDRV_DecodeAdpcm(blocks.data(), out.data(), int32_t(blocks.size() / kAdpcmBlockBytes));
    return out;
}

std::vector<uint8_t> Block(int16_t first, uint8_t index, uint8_t fill) {
    std::vector<uint8_t> b(kAdpcmBlockBytes, fill);
    memcpy(b.data(), &first, 2);
    b[2] = index;
    b[3] = 0;
    return b;
}

TEST(Adpcm, TheFormatsEdges) {
    SNDDRV_InitAdpcmTables();
    // Codes 0 at index 0: every difference is (2048 x 28) >> 16 = 0.
    EXPECT_EQ(Decode(Block(1000, 0, 0x00)), std::vector<int16_t>(64, 1000));

    // The first code slot (low nibble of byte 4) is never read.
    std::vector<uint8_t> a = Block(-300, 40, 0x5A), b = a;
    b[4] = uint8_t((b[4] & 0xF0) | 0x03);
    EXPECT_EQ(Decode(a), Decode(b));

    // At index 88 the step is 8191 (the standard's 32767 clamped): code 7
    // gives floor(15 x 8191 / 8) = 15358, and the group's sums saturate
    // instead of wrapping (sample 3 would be 46074).
    const std::vector<int16_t> up = Decode(Block(0, 88, 0x77));
    EXPECT_EQ(up[1], 15358);
    EXPECT_EQ(up[2], 30716);
    EXPECT_EQ(up[3], 32767);
    const std::vector<int16_t> down = Decode(Block(0, 88, 0xFF));
    EXPECT_EQ(down[1], -15359);  // floor(-15358.1)
    EXPECT_EQ(down[3], -32768);
    EXPECT_EQ(Decode(Block(0, 88, 0x11))[1], 3071);  // not 3 x 32767 / 8
    // An index above 88 counts as 88.
    EXPECT_EQ(Decode(Block(0, 200, 0x11)), Decode(Block(0, 88, 0x11)));
    // Negative differences round toward minus infinity: code 9 at index 0
    // is floor(-3 x 7 / 8) = -3, where truncation gives -2.
    EXPECT_EQ(Decode(Block(0, 0, 0x99))[1], -3);
}

TEST(Adpcm, RandomBlocksMatchThePlainDecoder) {
    RandomGenerator random;
    random.Seed(32);
    std::vector<uint8_t> blocks(kAdpcmBlockBytes * 400);
    for (uint8_t& byte : blocks) byte = uint8_t(random.Next());
    // Indices over the whole table and beyond, first samples near the ends.
    for (size_t b = 0; b < 400; ++b) blocks[b * kAdpcmBlockBytes + 2] = uint8_t(random.Next() % 100);
    const std::vector<int16_t> decoded = Decode(blocks);
    ASSERT_EQ(decoded.size(), 400u * 64u);
    for (size_t b = 0; b < 400; ++b) {
        const std::vector<int16_t> expected = ScalarDecode(&blocks[b * kAdpcmBlockBytes]);
        ASSERT_EQ(std::vector<int16_t>(decoded.begin() + long(b * 64), decoded.begin() + long(b * 64 + 64)), expected)
            << "block " << b;
    }
    // Decoding n blocks writes 64 x n samples and no more.
    std::vector<int16_t> out(3 * 64 + 8, 0x5555);
    SNDDRV_DecodeAdpcm(blocks.data(), out.data(), 3);
    for (size_t k = 3 * 64; k < out.size(); ++k) EXPECT_EQ(out[k], 0x5555);
}

TEST(Adpcm, TheEncoderRoundTripsATone) {
    struct Case {
        float hz, amplitude;
        uint32_t rate;
    };
    const Case cases[] = {{440.0f, 0.5f, 22050}, {3000.0f, 0.9f, 44100}, {60.0f, 0.05f, 11025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const std::vector<int16_t> tone = AUDIOKIT_Tone(c.hz, 4000, c.rate, c.amplitude);
        const std::vector<int16_t> back = Decode(AUDIOKIT_EncodeAdpcm(tone));
        ASSERT_EQ(back.size(), (4000u + 63u) / 64u * 64u);
        // The error stays within the format's: an ADPCM step at the tone's
        // slope, well under a tenth of the amplitude, and small on average.
        double squared = 0.0, worst = 0.0;
        for (size_t k = 0; k < tone.size(); ++k) {
            const double e = double(back[k]) - double(tone[k]);
            squared += e * e;
            worst = std::max(worst, std::fabs(e));
        }
        const double amplitude = 32767.0 * c.amplitude;
        EXPECT_LT(std::sqrt(squared / double(tone.size())), 0.02 * amplitude);
        EXPECT_LT(worst, 0.1 * amplitude);
    }
}

}  // namespace

// What the pole states decide by: the side she faces, across or along the
// pole, the swing's frame bands and release windows, and the load check of
// their tuning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc/fatal_error.h"
#include "player/states/pole/pole_frames.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/section_builder.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

// Her forward from a heading: heading 0 looks down −y, a quarter turn +x.
void Forward(float heading, float* x, float* y) {
    *x = sinf(heading);
    *y = -cosf(heading);
}

TEST(PoleFrames, TheSideFacedIsTheFrameAxisNearestHerForward) {
    // An independent reading: her forward's angle in the pole frame,
    // rounded to the nearest quarter turn.
    for (float pole : {0.0f, 0.4f, 1.9f, 4.0f}) {
        for (int32_t deg = 0; deg < 360; deg += 7) {
            const float heading = float(deg) * kDeg;
            float fx, fy;
            Forward(heading, &fx, &fy);
            const float a = fx * cosf(pole) + fy * sinf(pole), b = -fx * sinf(pole) + fy * cosf(pole);
            const float quarter = atan2f(b, a) / (kPi / 2.0f);
            if (fabsf(quarter - roundf(quarter)) > 0.49f) continue;  // on a diagonal either side holds
            const int32_t expected = ((int32_t(lroundf(quarter)) % 4) + 4) % 4;
            SCOPED_TRACE(testing::Message() << "pole " << pole << " heading " << deg);
            EXPECT_EQ(PLAYER_PoleSideOf(heading, pole), expected);
        }
    }
    // The pole's axis itself (its heading's direction, −y of the frame) is
    // side 3; the opposite way side 1.
    EXPECT_EQ(PLAYER_PoleSideOf(0.7f, 0.7f), 3);
    EXPECT_EQ(PLAYER_PoleSideOf(0.7f + kPi, 0.7f), 1);
}

TEST(PoleFrames, AlongWithinTwentyDegreesAcrossBeyondSeventyAndBetweenAsBefore) {
    // The pole runs along +x.
    const Vector pole(1.0f, 0.0f, 0.0f, 0.0f);
    const PoleHangClass before{7, 1.25f};
    struct Case {
        float offDegrees;  // her forward's angle from the pole's direction, counter-clockwise
        int32_t mode;
        float angle;
    };
    const Case cases[] = {
        {0.0f, 1, 0.0f},        {19.0f, 1, 0.0f},      {-19.0f, 1, 0.0f},  {180.0f, 2, kPi},
        {161.0f, 2, kPi},       {21.0f, 7, 1.25f},     {69.0f, 7, 1.25f},  {-45.0f, 7, 1.25f},
        {135.0f, 7, 1.25f},     {90.0f, 0, kPi / 2},   {71.0f, 0, kPi / 2}, {-90.0f, 0, -kPi / 2},
        {-100.0f, 0, -kPi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offDegrees);
        // The heading whose forward lies at that angle from +x.
        const float direction = c.offDegrees * kDeg;
        const float heading = atan2f(-sinf(direction), -cosf(direction)) - kPi / 2.0f;
        const PoleHangClass out = PLAYER_ClassifyPoleHeading(heading, pole, before);
        EXPECT_EQ(out.mode, c.mode);
        // π and −π are one angle: the result lies in (−π, π].
        EXPECT_NEAR(out.angle, c.angle, 1e-5f);
    }
}

TEST(PoleFrames, ABandIsTheFirstIntervalHoldingTheFrameElseTheLast) {
    const float thresholds[] = {0.0f, 10.0f, 20.0f, 30.0f};
    FrameBand band;
    PLAYER_LoadFrameBand(&band, thresholds, 4);
    struct Step {
        float frame;
        int32_t band;
        bool changed;
    };
    const Step steps[] = {
        {5.0f, 0, false}, {10.0f, 0, false},  // a shared threshold belongs to the first interval
        {10.5f, 1, true}, {25.0f, 2, true},  {30.0f, 2, false},
        {31.0f, 3, true},  // past every interval: the last index
        {-1.0f, 3, false}, {0.0f, 0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        PLAYER_UpdateFrameBand(&band, s.frame);
        EXPECT_EQ(band.current, s.band);
        EXPECT_EQ(PLAYER_FrameBandChanged(band), s.changed);
    }
    // A band of no thresholds stays at −1; one of a single threshold at 0.
    PLAYER_LoadFrameBand(&band, thresholds, 0);
    PLAYER_UpdateFrameBand(&band, 4.0f);
    EXPECT_EQ(band.current, -1);
    PLAYER_LoadFrameBand(&band, thresholds, 1);
    PLAYER_UpdateFrameBand(&band, 4.0f);
    EXPECT_EQ(band.current, 0);
}

TEST(PoleFrames, TheReleaseWindowIsReachedWhenTheFramesStepIntoIt) {
    static FrameWindow window{7, 10, 20};
    static FrameWindow wrapping{8, 25, 5};
    static Ptr32<FrameWindow> table[3];
    table[0] = &window;
    table[1] = &wrapping;
    table[2] = nullptr;
    struct Case {
        int32_t anim, previous, current;
        bool crossed;
    };
    const Case cases[] = {
        {7, 8, 12, true},    // stepped in
        {7, 20, 21, true},   // its last frame was the previous one
        {7, 15, 16, true},   // inside all along
        {7, 5, 9, false},    // not there yet
        {7, 21, 25, false},  // past it
        {9, 8, 12, false},   // another animation
        {8, 4, 26, true},    // a window that wraps: ends at 5, starts at 25
        {8, 6, 26, false},
        {8, 4, 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anim << " " << c.previous << " -> " << c.current);
        EXPECT_EQ(PLAYER_CrossedReleaseWindow(table, c.anim, c.previous, c.current), c.crossed);
    }
    EXPECT_FALSE(PLAYER_CrossedReleaseWindow(nullptr, 7, 8, 12));
}

using namespace playertest;

constexpr int32_t kBroken = 10;

ObjectDesc Altered(const std::string& name, int32_t id, std::function<void(SectionBuilder&, uint32_t)> change) {
    const PlayerKitTuning tuning;
    ObjectDesc object = PLAYERKIT_Object(name, id, tuning);
    object.dataBlock = [tuning, change](SectionBuilder& b) {
        const uint32_t block = PLAYERKIT_PutTuning(b, tuning);
        change(b, block);
        return block;
    };
    return object;
}

// A threshold list of n floats for band slot k.
void PutBand(SectionBuilder& b, uint32_t block, int32_t k, int32_t n) {
    const uint32_t list = b.Reserve(4 * uint32_t(n > 0 ? n : 1), 4);
    for (int32_t i = 0; i < n; ++i) b.PutFloat(list + 4 * uint32_t(i), float(i * 5));
    b.Point(block + kPoleBandListOffsets[k], list);
    memcpy(b.At(block + kPoleBandListOffsets[k] + 4), &n, 4);
}

using PoleTuningDeathTest = PlayerTest;

TEST_F(PoleTuningDeathTest, BrokenPoleTablesEndTheLoadNamingTheField) {
    struct Case {
        const char* what;
        std::function<void(SectionBuilder&, uint32_t)> change;
        const char* message;
    } cases[] = {
        {"nine thresholds", [](SectionBuilder& b, uint32_t at) { PutBand(b, at, 3, 9); },
         "player tuning's pole swing bands hold a threshold list longer than 8 or negative"},
        {"a negative count", [](SectionBuilder& b, uint32_t at) { PutBand(b, at, 7, -1); },
         "player tuning's pole swing bands hold a threshold list longer than 8 or negative"},
        {"a list outside the file",
         [](SectionBuilder& b, uint32_t at) {
             const uint32_t words[2] = {0x10u, 4u};
             memcpy(b.At(at + kPoleBandListOffsets[0]), words, 8);
         },
         "player tuning's pole swing bands lies outside"},
        {"a flip window table outside the file",
         [](SectionBuilder& b, uint32_t at) {
             const uint32_t word = 0x10u;
             memcpy(b.At(at + kTuningPoleWindowsFlipB.offset), &word, 4);
         },
         "pole flip windows"},
        {"a flip window outside the file",
         [](SectionBuilder& b, uint32_t at) {
             const uint32_t table = b.Reserve(8, 4);
             const uint32_t words[2] = {0x10u, 0u};
             memcpy(b.At(table), words, 8);
             b.Point(at + kTuningPoleWindowsFlipB.offset, table);
         },
         "pole flip window lies outside"},
        {"a pole shape outside the file",
         [](SectionBuilder& b, uint32_t at) {
             const uint32_t word = 0x10u;
             memcpy(b.At(at + kTuningPoleProxyShape.offset), &word, 4);
         },
         "player tuning's pole shape lies outside"},
    };
    const char* names[] = {"nyra_alpine", "nyra_desert", "nyra_diver", "nyra_evening", "nyra_jungle", "nyra_tundra"};
    static_assert(std::size(names) == std::size(cases));
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n)
        kit.objects.push_back(Altered(names[n], kBroken + int32_t(n), cases[n].change));
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        const std::string message = std::string("Bad data in object ") + names[n] + ": " + cases[n].message;
        EXPECT_EXIT(Load(kBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

// Well-formed lists load: eight thresholds are the most a band holds.
TEST_F(PlayerTest, EightThresholdsPerBandLoadAndReadBack) {
    kit.objects = {worldtest::Object("crate", kCrate),
                   Altered("nyra_alpine", kBroken, [](SectionBuilder& b, uint32_t at) { PutBand(b, at, 5, 8); })};
    Open();
    ObjectData* object = Load(kBroken);
    ASSERT_NE(object, nullptr);
    FrameBand band;
    PLAYER_LoadPoleBand(&band, PLAYER_TuningOf(object->dataBlock.Get()), 5);
    EXPECT_EQ(band.count, 8);
    EXPECT_EQ(band.thresholds[7], 35.0f);
    PLAYER_UpdateFrameBand(&band, 12.0f);
    EXPECT_EQ(band.current, 2);  // between 10 and 15
}

}  // namespace

// Level code's screen-effect services: the settings by effect and field, the
// curves of the two table sets, the colours, the resets, and the same calls
// through the services table.
#include "world/eventcode/screen_effect_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "fx/effect_sequence.h"
#include "render/fullscreen_effect_settings.h"
#include "tests/world/eventcode/slot_caller.h"

namespace {

using slotcall::Path;
using slotcall::SlotCaller;

// A value of level code in a float field: thousandths.
float Thousandths(int32_t value) {
    return float(value) * 0.001f;
}

class ScreenEffectServicesTest : public testing::Test {
protected:
    ScreenEffectServicesTest() { EVENT_ResetScreenEffects(); }
    ~ScreenEffectServicesTest() override { EVENT_ResetScreenEffects(); }

    static FullscreenEffectSettings Defaults() {
        FullscreenEffectSettings s;
        FSEFFECT_InitSettings(&s);
        return s;
    }
    static bool Same(const FullscreenEffectSettings& a, const FullscreenEffectSettings& b) {
        return memcmp(&a, &b, sizeof a) == 0;
    }
    static const uint8_t* Curve(int32_t set, int32_t curve) { return g_fullscreenEffectSettings.curves[set][curve]; }
};

TEST_F(ScreenEffectServicesTest, DefaultsHoldIdentityGradingAndAFullDepthCurve) {
    const FullscreenEffectSettings s = Defaults();
    for (int32_t i : {0, 100, 255}) {
        EXPECT_EQ(s.curves[0][18][i], i);
        EXPECT_EQ(s.curves[0][22][i], i);
        EXPECT_EQ(s.curves[0][36][i], i);
        EXPECT_EQ(s.curves[1][32][i], i);
        EXPECT_EQ(s.curves[0][19][i], 0);  // red onto green
        EXPECT_EQ(s.curves[1][18][i], 0);  // set 1 has no such curve
        EXPECT_EQ(s.curves[0][38][i], 255);
    }
    for (const ScreenEffectSettings& e : s.effects) {
        EXPECT_EQ(e.enable, 0);
        EXPECT_EQ(e.colour, 0x00FFFFFFu);
    }
    // The level services start from them, and the reset goes back to them.
    EXPECT_TRUE(Same(g_fullscreenEffectSettings, s));
    EVENT_SetScreenEffectValue(4, 10, 900);
    EVENT_SelectScreenEffectCurve(0, 18);
    EVENT_SetScreenEffectCurve(0, 255, 255, 0);
    EVENT_ResetScreenEffects();
    EXPECT_TRUE(Same(g_fullscreenEffectSettings, s));
}

TEST_F(ScreenEffectServicesTest, ValuesGoToTheFieldsTheirEffectOffers) {
    using Change = std::function<void(ScreenEffectSettings*)>;
    struct Case {
        int32_t effect, field, value;
        Change change;  // null: nothing changes
    };
    const Case cases[] = {
        {0, 0, 5, [](ScreenEffectSettings* e) { e->enable = 1; }},
        {0, 1, 1500, [](ScreenEffectSettings* e) { e->values[1] = Thousandths(1500); }},
        {0, 2, -250, [](ScreenEffectSettings* e) { e->values[2] = Thousandths(-250); }},
        {0, 4, 7, [](ScreenEffectSettings* e) { e->flags[4] = 1; }},
        {0, 17, -1, [](ScreenEffectSettings* e) { e->flags[17] = 1; }},
        {1, 0, 1, [](ScreenEffectSettings* e) { e->enable = 1; }},
        {1, 5, 2000, [](ScreenEffectSettings* e) { e->values[5] = Thousandths(2000); }},
        {1, 4, 3, [](ScreenEffectSettings* e) { e->flags[4] = 1; }},
        {2, 6, -3, [](ScreenEffectSettings* e) { e->integers[6] = -3; }},
        {2, 8, 70000, [](ScreenEffectSettings* e) { e->integers[8] = 70000; }},
        {3, 5, 500, [](ScreenEffectSettings* e) { e->values[5] = Thousandths(500); }},
        {4, 1, 1000, [](ScreenEffectSettings* e) { e->values[1] = Thousandths(1000); }},
        {4, 14, 250, [](ScreenEffectSettings* e) { e->values[14] = Thousandths(250); }},
        {6, 0, 9, [](ScreenEffectSettings* e) { e->enable = 1; }},
        {6, 1, 3000, [](ScreenEffectSettings* e) { e->values[1] = Thousandths(3000); }},
        // Combinations no effect offers.
        {0, 3, 1, nullptr},
        {1, 2, 1, nullptr},
        {2, 1, 1, nullptr},
        {3, 4, 1, nullptr},
        {4, 15, 1, nullptr},
        {5, 0, 1, nullptr},
        {6, 2, 1, nullptr},
        {7, 0, 1, nullptr},
        {-1, 0, 1, nullptr},
        {0, 18, 1, nullptr},
        {0, -1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " field " << c.field);
        EVENT_ResetScreenEffects();
        FullscreenEffectSettings expected = Defaults();
        if (c.change) c.change(&expected.effects[c.effect]);
        EVENT_SetScreenEffectValue(c.effect, c.field, c.value);
        EXPECT_TRUE(Same(g_fullscreenEffectSettings, expected));
    }
    // A value of 0 switches a flag off again.
    EVENT_SetScreenEffectValue(0, 4, 1);
    EVENT_SetScreenEffectValue(0, 4, 0);
    EXPECT_EQ(g_fullscreenEffectSettings.effects[0].flags[4], 0);
}

TEST_F(ScreenEffectServicesTest, CurvesAreStraightLinesRoundedBothWays) {
    struct Case {
        const char* what;
        int32_t start, end, from, to;
        int32_t first;                 // the first entry written
        std::vector<uint8_t> entries;  // from there on
    };
    const Case cases[] = {
        {"ends given backwards fall from 100 to 0", 10, 5, 0, 100, 5, {100, 80, 60, 40, 20, 0}},
        {"a rising line", 0, 4, 0, 100, 0, {0, 25, 50, 75, 100}},
        {"thirds round to the nearest", 20, 23, 10, 0, 20, {10, 7, 3, 0}},
        {"equal ends write the end value", 7, 7, 3, 9, 7, {9}},
        {"a start below 0 is clamped", -5, 2, 10, 30, 0, {10, 20, 30}},
        {"an end past 255 is taken as 0", 5, 300, 50, 0, 0, {0, 10, 20, 30, 40, 50}},
        {"values are cut to bytes", 0, 1, 255, 257, 0, {255, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EVENT_ResetScreenEffects();
        EVENT_SelectScreenEffectCurve(0, 20);
        EVENT_SetScreenEffectCurve(c.start, c.end, c.from, c.to);
        FullscreenEffectSettings expected = Defaults();
        for (size_t i = 0; i < c.entries.size(); ++i) expected.curves[0][20][c.first + int32_t(i)] = c.entries[i];
        EXPECT_EQ(std::vector<uint8_t>(Curve(0, 20) + c.first, Curve(0, 20) + c.first + c.entries.size()), c.entries);
        EXPECT_TRUE(Same(g_fullscreenEffectSettings, expected));
    }
}

TEST_F(ScreenEffectServicesTest, OnlyTheOfferedCurvesCanBeEdited) {
    const struct {
        int32_t set, curve;
        bool offered;
    } cases[] = {
        {0, 18, true},  {0, 26, true},  {0, 27, false}, {0, 28, true},   {0, 36, true},
        {0, 37, false}, {0, 38, true},  {0, 17, false}, {1, 28, true},   {1, 36, true},
        {1, 26, false}, {1, 38, false}, {2, 28, false}, {-1, 28, false}, {0, 39, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " curve " << c.curve);
        EVENT_ResetScreenEffects();
        EVENT_SelectScreenEffectCurve(c.set, c.curve);
        EVENT_SetScreenEffectCurve(100, 100, 0, 77);
        EXPECT_EQ(!Same(g_fullscreenEffectSettings, Defaults()), c.offered);
        if (c.offered) {
            EXPECT_EQ(Curve(c.set, c.curve)[100], 77);
        }
    }
}

TEST_F(ScreenEffectServicesTest, ColoursOfTheFirstFourEffects) {
    const struct {
        int32_t effect;
        uint32_t colour;  // 0: unchanged
    } cases[] = {{0, 0x80332211u}, {1, 0x80332211u}, {2, 0x00332211u}, {3, 0x80332211u}, {4, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EVENT_ResetScreenEffects();
        EVENT_SetScreenEffectColour(c.effect, 0x11, 0x22, 0x33);
        FullscreenEffectSettings expected = Defaults();
        if (c.colour) expected.effects[c.effect].colour = c.colour;
        EXPECT_TRUE(Same(g_fullscreenEffectSettings, expected)) << c.effect;
    }
}

TEST_F(ScreenEffectServicesTest, EffectResetsReachTheEffects) {
    FX_TakeRequestFlag();
    const EffectSequence before = g_effectSequence;
    EVENT_ResetEffects(0);
    EXPECT_EQ(g_effectSequence.bufferFreeCount, before.bufferFreeCount + 1);
    EVENT_ResetEffects(1);
    EXPECT_EQ(g_effectSequence.state, 1);
    EVENT_ResetEffects(3);
    EXPECT_EQ(g_effectSequence.state, 1);
    EVENT_ResetEffects(2);
    EXPECT_EQ(g_effectSequence.state, 0);
    EXPECT_EQ(g_effectSequence.bufferFreeCount, before.bufferFreeCount + 1);
    EXPECT_FALSE(FX_TakeRequestFlag());
    EVENT_SetEffectsFlag();
    EXPECT_TRUE(FX_TakeRequestFlag());
}

// The same edits made by level code through the table leave the same
// settings.
TEST_F(ScreenEffectServicesTest, LevelCodeGetsTheSameSettingsThroughTheTable) {
    SlotCaller call(Path::Module);
    const auto u = [](int32_t v) { return uint32_t(v); };
    const auto edit = [&](bool throughTable) {
        EVENT_ResetScreenEffects();
        if (throughTable) {
            call(283, EVENT_SetScreenEffectValue, 0, 1, u(1500));
            call(283, EVENT_SetScreenEffectValue, 2, 7, u(-40));
            call(283, EVENT_SetScreenEffectValue, 4, 0, 1);
            call(284, EVENT_SelectScreenEffectCurve, 0, 38);
            call(285, EVENT_SetScreenEffectCurve, u(10), u(5), 0, 100);
            call(284, EVENT_SelectScreenEffectCurve, 1, 30);
            call(285, EVENT_SetScreenEffectCurve, 0, 255, 0, 255);
            call(286, EVENT_SetScreenEffectColour, 1, 1, 2, 3);
        } else {
            EVENT_SetScreenEffectValue(0, 1, 1500);
            EVENT_SetScreenEffectValue(2, 7, -40);
            EVENT_SetScreenEffectValue(4, 0, 1);
            EVENT_SelectScreenEffectCurve(0, 38);
            EVENT_SetScreenEffectCurve(10, 5, 0, 100);
            EVENT_SelectScreenEffectCurve(1, 30);
            EVENT_SetScreenEffectCurve(0, 255, 0, 255);
            EVENT_SetScreenEffectColour(1, 1, 2, 3);
        }
        return std::make_unique<FullscreenEffectSettings>(g_fullscreenEffectSettings);
    };
    const auto native = edit(false);
    const auto table = edit(true);
    EXPECT_FALSE(Same(*native, Defaults()));
    EXPECT_TRUE(Same(*native, *table));
    EXPECT_EQ(table->curves[0][38][10], 0);

    const EffectSequence before = g_effectSequence;
    call(379, EVENT_ResetEffects, 0);
    call(379, EVENT_ResetEffects, 1);
    EXPECT_EQ(g_effectSequence.bufferFreeCount, before.bufferFreeCount + 1);
    EXPECT_EQ(g_effectSequence.state, 1);
    call(403, EVENT_SetEffectsFlag);
    EXPECT_TRUE(FX_TakeRequestFlag());
    call(287, EVENT_ResetScreenEffects);
    EXPECT_TRUE(Same(g_fullscreenEffectSettings, Defaults()));
    EVENT_ResetEffects(2);
}

}  // namespace

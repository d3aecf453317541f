// Level code's screen-effect services: the settings by effect and field, the
// curves of the two table sets, the colours, the resets, and the same calls
// through the services table.
#include "world/eventcode/screen_effect_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "fx/player_overlay.h"
#include "render/port/effect_settings.h"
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
    static uint8_t* Bytes(FullscreenEffectSettings* s) { return reinterpret_cast<uint8_t*>(s); }
    // The table of a set's curve number, by its place in the block.
    static const uint8_t* Curve(int32_t set, int32_t curve) {
        const uint8_t* block = Bytes(&g_fullscreenEffectSettings);
        if (set == 1) return block + 4896 + (curve - 28) * 256;
        return block + (curve <= 26 ? (curve - 18) * 256 : curve <= 36 ? 2304 + (curve - 28) * 256 : 4608);
    }
};

TEST_F(ScreenEffectServicesTest, TheLevelServicesStartFromTheDefaultsAndResetToThem) {
    const FullscreenEffectSettings s = Defaults();
    EXPECT_TRUE(Same(g_fullscreenEffectSettings, s));
    EVENT_SetScreenEffectValue(4, 10, 900);
    EVENT_SelectScreenEffectCurve(0, 18);
    EVENT_SetScreenEffectCurve(0, 255, 255, 0);
    EVENT_ResetScreenEffects();
    EXPECT_TRUE(Same(g_fullscreenEffectSettings, s));
}

// Each effect's fields land at the offsets of its sub-block: the depth of
// field from 0, the bloom from 4896, the noise from 7216, the object glow
// from 7236, the echo from 7248 and the object blur from 7360.
TEST_F(ScreenEffectServicesTest, ValuesLandAtTheirOffsetsInTheBlock) {
    enum Kind { NONE, BYTE, FLOAT, WORD };
    struct Case {
        int32_t effect, field, value;
        Kind kind;
        uint32_t offset;
    };
    const Case cases[] = {
        {0, 0, 5, BYTE, 4878},
        {0, 1, 1500, FLOAT, 4864},
        {0, 2, -250, FLOAT, 4868},
        {0, 4, 7, BYTE, 4876},
        {0, 17, -1, BYTE, 4877},
        {1, 0, 1, BYTE, 7209},
        {1, 1, 300, FLOAT, 7200},
        {1, 5, 2000, FLOAT, 7204},
        {1, 4, 3, BYTE, 7208},
        {2, 0, 1, BYTE, 7232},
        {2, 6, -3, WORD, 7220},
        {2, 7, 9, WORD, 7224},
        {2, 8, 70000, WORD, 7228},
        {3, 0, 2, BYTE, 7244},
        {3, 1, 400, FLOAT, 7236},
        {3, 5, 500, FLOAT, 7240},
        {4, 0, 1, BYTE, 7280},
        {4, 1, 1000, FLOAT, 7248},
        {4, 9, 900, FLOAT, 7252},
        {4, 10, 800, FLOAT, 7256},
        {4, 11, 700, FLOAT, 7260},
        {4, 12, 600, FLOAT, 7264},
        {4, 13, -500, FLOAT, 7268},
        {4, 14, 250, FLOAT, 7272},
        {6, 0, 9, BYTE, 7364},
        {6, 1, 3000, FLOAT, 7360},
        // Combinations no effect offers.
        {0, 3, 1, NONE, 0},
        {1, 2, 1, NONE, 0},
        {2, 1, 1, NONE, 0},
        {3, 4, 1, NONE, 0},
        {4, 15, 1, NONE, 0},
        {5, 0, 1, NONE, 0},
        {6, 2, 1, NONE, 0},
        {7, 0, 1, NONE, 0},
        {-1, 0, 1, NONE, 0},
        {0, 18, 1, NONE, 0},
        {0, -1, 1, NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " field " << c.field);
        EVENT_ResetScreenEffects();
        FullscreenEffectSettings expected = Defaults();
        uint8_t* at = Bytes(&expected) + c.offset;
        const float f = Thousandths(c.value);
        if (c.kind == BYTE) *at = 1;
        if (c.kind == FLOAT) memcpy(at, &f, 4);
        if (c.kind == WORD) memcpy(at, &c.value, 4);
        EVENT_SetScreenEffectValue(c.effect, c.field, c.value);
        EXPECT_TRUE(Same(g_fullscreenEffectSettings, expected));
    }
    // A value of 0 switches a flag off again.
    EVENT_SetScreenEffectValue(0, 4, 1);
    EVENT_SetScreenEffectValue(0, 4, 0);
    EXPECT_EQ(Bytes(&g_fullscreenEffectSettings)[4876], 0);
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
        // Curve 20 of set 0 is the frame grading's table 2 (red onto blue).
        for (size_t i = 0; i < c.entries.size(); ++i) Bytes(&expected)[512 + c.first + int32_t(i)] = c.entries[i];
        EXPECT_EQ(std::vector<uint8_t>(Curve(0, 20) + c.first, Curve(0, 20) + c.first + c.entries.size()), c.entries);
        EXPECT_TRUE(Same(g_fullscreenEffectSettings, expected));
    }
}

TEST_F(ScreenEffectServicesTest, OnlyTheOfferedCurvesCanBeEditedEachInItsTable) {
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
            FullscreenEffectSettings expected = Defaults();
            const size_t at = size_t(Curve(c.set, c.curve) - Bytes(&g_fullscreenEffectSettings)) + 100;
            Bytes(&expected)[at] = 77;
            EXPECT_TRUE(Same(g_fullscreenEffectSettings, expected));
        }
    }
}

// Only the depth of field's tint (4872) and the noise's colour (7216) take a
// colour; given to the others it changes nothing.
TEST_F(ScreenEffectServicesTest, ColoursGoToTheEffectsThatHaveOne) {
    const struct {
        int32_t effect;
        uint32_t offset;  // 0: nothing changes
        uint32_t colour;
    } cases[] = {{0, 4872, 0x80332211u}, {1, 0, 0}, {2, 7216, 0x00332211u}, {3, 0, 0}, {4, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        EVENT_ResetScreenEffects();
        EVENT_SetScreenEffectColour(c.effect, 0x11, 0x22, 0x33);
        FullscreenEffectSettings expected = Defaults();
        if (c.offset) memcpy(Bytes(&expected) + c.offset, &c.colour, 4);
        EXPECT_TRUE(Same(g_fullscreenEffectSettings, expected)) << c.effect;
    }
}

TEST_F(ScreenEffectServicesTest, EffectResetsReachThePlayerOverlay) {
    FX_TakeAlternateOverlayRequest();
    g_playerOverlay.state = OVERLAY_COMMAND;
    g_playerOverlay.passes = 5;
    EVENT_ResetEffects(2);
    EXPECT_EQ(g_playerOverlay.passes, 0) << "the next update ends it";
    EXPECT_EQ(g_playerOverlay.state, OVERLAY_COMMAND);
    g_playerOverlay.passes = 5;
    EVENT_ResetEffects(3);
    EXPECT_EQ(g_playerOverlay.passes, 5);
    EVENT_ResetEffects(0);
    EXPECT_EQ(g_playerOverlay.state, OVERLAY_OFF);
    EXPECT_EQ(g_playerOverlay.passes, 0);
    EXPECT_FALSE(FX_TakeAlternateOverlayRequest());
    EVENT_SetEffectsFlag();
    EXPECT_TRUE(FX_TakeAlternateOverlayRequest());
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
            call(286, EVENT_SetScreenEffectColour, 2, 1, 2, 3);
        } else {
            EVENT_SetScreenEffectValue(0, 1, 1500);
            EVENT_SetScreenEffectValue(2, 7, -40);
            EVENT_SetScreenEffectValue(4, 0, 1);
            EVENT_SelectScreenEffectCurve(0, 38);
            EVENT_SetScreenEffectCurve(10, 5, 0, 100);
            EVENT_SelectScreenEffectCurve(1, 30);
            EVENT_SetScreenEffectCurve(0, 255, 0, 255);
            EVENT_SetScreenEffectColour(2, 1, 2, 3);
        }
        return std::make_unique<FullscreenEffectSettings>(g_fullscreenEffectSettings);
    };
    const auto native = edit(false);
    const auto table = edit(true);
    EXPECT_FALSE(Same(*native, Defaults()));
    EXPECT_TRUE(Same(*native, *table));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(table.get())[4608 + 10], 0);

    g_playerOverlay.state = OVERLAY_COMMAND;
    g_playerOverlay.passes = 5;
    call(379, EVENT_ResetEffects, 2);
    EXPECT_EQ(g_playerOverlay.passes, 0);
    call(379, EVENT_ResetEffects, 0);
    EXPECT_EQ(g_playerOverlay.state, OVERLAY_OFF);
    call(403, EVENT_SetEffectsFlag);
    EXPECT_TRUE(FX_TakeAlternateOverlayRequest());
    call(287, EVENT_ResetScreenEffects);
    EXPECT_TRUE(Same(g_fullscreenEffectSettings, Defaults()));
    EVENT_ResetEffects(2);
}

}  // namespace

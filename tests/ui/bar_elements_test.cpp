// Bars and option selectors bound to game variables, written by the kit:
// editing by input with its sounds, the fill, the lagging peak, warning
// thresholds, and stepping over locked rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "tests/tools/locals_table.h"
#include "tests/ui/element_kit_test_kit.h"
#include "ui/elements/element_draw.h"
#include "ui/elements/element_records.h"
#include "ui/menus/page.h"

namespace {

using namespace elementkit;

constexpr int32_t kValue = 300;
constexpr int32_t kWeight = 302;
// The three numbers differ so that a recorded line tells which setting supplied the sound: the
// page's step sound, the page's value sound or the bar's own.
constexpr int32_t kStepSound = 13, kValueSound = 12, kBarSound = 77;

// The recorder lambda captures nothing, so it reaches the running fixture's list through this
// pointer. It is set only while a BarTest object lives.
std::vector<std::string>* s_calls;

// Every test here follows one pattern: Serve builds the elements, GAMEVAR_Set prepares the bound
// variable, Update or Draw runs one child, and the results are read back from the variable, the
// quads, the hit regions or the recorded calls.
class BarTest : public ElementKitTest {
protected:
    BarTest() {
        // Set before the recorder is installed, since the recorder dereferences it without a
        // check.
        s_calls = &calls;
        g_callRecorder = [](const char* line) {
            const std::string text(line);
            // rfind with position 0 matches only at the start, so this is a prefix test. Other
            // recorded calls are dropped, which lets the tests compare the whole list for
            // equality.
            if (text.rfind("UI_", 0) == 0 || text.rfind("HUD_TriggerFadeGroup", 0) == 0) s_calls->push_back(text);
        };
        settings = records.New<UIPageSettings>();
        settings->valueSound = kValueSound;
        settings->stepSound = kStepSound;
        page = records.New<UIPage>(sizeof(UIPage));
        page->id = 1001;
        page->settings = settings;
        // Game variables are global and outlive a test, so they are zeroed here and again in the
        // destructor.
        for (int32_t v : {kValue, kWeight}) GAMEVAR_Set(v, 0.0f, false);
    }
    ~BarTest() override {
        // The recorder goes first, so that no call can reach it once s_calls is null.
        g_callRecorder = nullptr;
        s_calls = nullptr;
        for (int32_t v : {kValue, kWeight}) GAMEVAR_Set(v, 0.0f, false);
    }
    // A horizontal bar from x 0.1, 0.5 long and 0.05 thick, over 0 to 1.
    static UIBarRecord BarHead(float minimum = 0.0f, float maximum = 1.0f) {
        UIBarRecord bar{};
        bar.variable = kValue;
        bar.depth = 17;
        bar.x = 0.1f, bar.y = 0.5f;
        bar.length = 0.5f, bar.thickness = 0.05f;
        bar.textureWidth = bar.textureHeight = 1.0f;
        // A quarter of the default range: one step from 0.5 gives 0.75 or 0.25, both exact in a
        // float.
        bar.step = 0.25f;
        bar.minimum = minimum, bar.maximum = maximum;
        bar.colour = 0x80404040u;
        bar.sound = kBarSound;
        return bar;
    }
    // The right ends of the bar's quads, as screen fractions.
    std::vector<float> Ends(UIElement* bar) {
        std::vector<float> ends;
        // Vertex positions run from -1 to 1 across the screen, so x = -0.3 becomes 0.35. The ends
        // keep the order of drawing: the fill first, then the peak part if there is one.
        for (const PortShape& q : Draw(bar)) ends.push_back((q.vertices[3].x + 1.0f) * 0.5f);
        return ends;
    }
    // Adding 0.5 rounds to the nearest microsecond, because the cast alone would cut the fraction
    // off.
    void SetFrame(float seconds) { g_gameTracker.frameTimeUs = uint32_t(seconds * 1000000.0f + 0.5f); }

    std::vector<std::string> calls;
    uitest::Records records;
    UIPageSettings* settings = nullptr;
    UIPage* page = nullptr;
};

TEST_F(BarTest, TheFillFollowsTheValueAndAnEmptyRangeDrawsNone) {
    ASSERT_TRUE(Serve([](UIKitBuilder& b) {
        return std::vector<uint32_t>{UIKIT_Bar(b, BarHead()), UIKIT_Bar(b, BarHead(1.0f, 1.0f))};
    }));
    GAMEVAR_Set(kValue, 0.5f, false);
    std::vector<float> ends = Ends(Child(0));
    ASSERT_EQ(ends.size(), 1u);
    // Half of the range fills half of the length: 0.1 + 0.5 * 0.5 = 0.35.
    EXPECT_NEAR(ends[0], 0.35f, 1e-5f);
    // The drag region spans the whole bar, tagged with it.
    ASSERT_EQ(UI_GetHitRegionCount(), 1);
    const UIHitRegion* region = UI_GetHitRegion(0);
    EXPECT_EQ(region->kind, HITREGION_BAR);
    EXPECT_EQ(region->bar, Child(0));
    EXPECT_NEAR(region->right - region->left, 0.5f, 1e-5f);
    EXPECT_NEAR(region->bottom - region->top, 0.05f, 1e-5f);
    // Values outside the range are held to it.
    GAMEVAR_Set(kValue, 3.0f, false);
    ends = Ends(Child(0));
    ASSERT_EQ(ends.size(), 1u);
    // 3.0 is held to the maximum, so the fill ends at 0.1 + 0.5 = 0.6.
    EXPECT_NEAR(ends[0], 0.6f, 1e-5f);
    // 1.0 lies exactly on both bounds of the second bar, whose range has no width to take a
    // fraction of.
    GAMEVAR_Set(kValue, 1.0f, false);
    EXPECT_TRUE(Ends(Child(1)).empty());
}

TEST_F(BarTest, InputStepsTheValueWithinItsRangeAndSoundsOnlyAChange) {
    struct Case {
        const char* name;
        uint16_t flags;
        int32_t code;
        float start, expected;
        // The code itself when the bar used the input, otherwise 0. A bar already at its limit
        // still answers with the code.
        int32_t answer;
    };
    const Case cases[] = {
        {"raise", 0, 4, 0.5f, 0.75f, 4},
        {"lower", 0, 3, 0.5f, 0.25f, 3},
        {"raise at the maximum", 0, 4, 1.0f, 1.0f, 4},
        {"lower held at the minimum", 0, 3, 0.125f, 0.0f, 3},
        {"vertical takes down to raise", kBarVertical, 2, 0.5f, 0.75f, 2},
        {"vertical ignores right", kBarVertical, 4, 0.5f, 0.5f, 0},
        {"reversed", kBarReversed, 4, 0.5f, 0.25f, 4},
        {"other codes", 0, 5, 0.5f, 0.5f, 0},
    };
    ASSERT_TRUE(Serve([&](UIKitBuilder& b) {
        std::vector<uint32_t> bars;
        for (const Case& c : cases) {
            UIBarRecord head = BarHead();
            head.barFlags = c.flags;
            // One bar per case in the same order, so that Child(i) below belongs to cases[i].
            bars.push_back(UIKIT_Bar(b, head));
        }
        return bars;
    }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // All the bars share one variable, so each case sets its own start. The list is cleared
        // afterwards to hold only what Update records.
        GAMEVAR_Set(kValue, c.start, false);
        calls.clear();
        EXPECT_EQ(Child(int32_t(i))->Update(page, c.code), c.answer);
        EXPECT_FLOAT_EQ(GAMEVAR_Get(kValue), c.expected);
        std::vector<std::string> expected;
        // The comparison covers order too: the page's step sound comes first for any input used,
        // then the bar's sound if the value moved. Raising at 1.0 therefore gives the first alone.
        if (c.answer) expected.push_back("UI_PageSound " + std::to_string(kStepSound));
        if (c.expected != c.start) expected.push_back("UI_BarSound " + std::to_string(kBarSound));
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(BarTest, ThePeakHoldsAfterADropThenFallsAtItsRate) {
    ASSERT_TRUE(Serve([](UIKitBuilder& b) {
        // Holds 0.5 s, falls 1 per second.
        const UIBarPeak peak{0x80800000u, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f};
        return std::vector<uint32_t>{UIKIT_Bar(b, BarHead(), 0, peak)};
    }));
    // Opening again with the variable at 1 makes the peak start at the full value, so the later
    // drop to 0.5 leaves it something to lag behind.
    root->Close();
    GAMEVAR_Set(kValue, 1.0f, false);
    ASSERT_TRUE(root->Open(UIOpenContext{0, nullptr, nullptr}));
    const UIBarPeak* peak = Child<UIBarRecord>(0)->peak;
    EXPECT_FLOAT_EQ(peak->shown, 1.0f);
    GAMEVAR_Set(kValue, 0.5f, false);
    SetFrame(0.2f);
    // Held for 0.5 s: the drop's draw and two more keep the peak part to the
    // full length (x 0.6).
    for (int draw = 0; draw < 3; ++draw) {
        SCOPED_TRACE(draw);
        const std::vector<float> ends = Ends(Child(0));
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_NEAR(ends[0], 0.35f, 1e-5f);
        EXPECT_NEAR(ends[1], 0.6f, 1e-5f);
    }
    // Then 0.2 a draw: 0.8, 0.6, and no lower than the value.
    for (float expected : {0.8f, 0.6f, 0.5f}) {
        // Called only for its draw, which moves the peak on by one frame. The third step would
        // reach 0.4 but is held at the value, 0.5.
        Ends(Child(0));
        EXPECT_NEAR(peak->shown, expected, 1e-4f);
    }
    EXPECT_EQ(Ends(Child(0)).size(), 1u) << "no peak part once it reached the value";
}

TEST_F(BarTest, AThresholdTriggersItsGroupAndFlashesInTheSecondHalfOfItsPeriod) {
    constexpr uint32_t kFlash = 0x80800000u;
    ASSERT_TRUE(Serve([&](UIKitBuilder& b) {
        // Walked from the last: the last (below 10 %) does not apply and
        // starts its period again; the first (below 25 %) does.
        const UIBarThreshold low{7, 0, 25.0f, 20000.0f, kFlash, 0.4f, 0.4f};
        // Its timer starts at 0.05 rather than the full 0.4, so the check at the end can tell that
        // the period was started again.
        const UIBarThreshold lower{8, 0, 10.0f, 20000.0f, kFlash, 0.4f, 0.05f};
        return std::vector<uint32_t>{UIKIT_Bar(b, BarHead(), 0, std::nullopt, {low, lower})};
    }));
    // 0.2 of a 0 to 1 range is 20 %, below the first bound of 25 and above the second of 10.
    GAMEVAR_Set(kValue, 0.2f, false);
    // Each draw takes 0.15 from a period of 0.4. The flash shows once less than half, 0.2, is
    // left, and the third draw uses up the remaining 0.1 and starts over.
    SetFrame(0.15f);
    UIBarRecord* bar = Child<UIBarRecord>(0);
    const uint32_t normal = UI_PortColour(0x80404040u), flash = UI_PortColour(kFlash);
    const uint32_t seen[] = {normal, flash, normal};  // the timer at 0.25, 0.1, then 0.4 again
    for (uint32_t colour : seen) {
        calls.clear();
        const std::vector<PortShape> quads = Draw(Child(0));
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].vertices[0].colour, colour);
        // The group is triggered on every draw while the threshold applies, not just on the first,
        // and group 8 is absent.
        EXPECT_EQ(calls, std::vector<std::string>{"HUD_TriggerFadeGroup 7"});
    }
    EXPECT_EQ(bar->baseColour, kFlash) << "the flash colour stays as the base colour";
    EXPECT_FLOAT_EQ(bar->thresholds[1]->flashTimer, 0.4f);
    // Above every bound nothing applies.
    GAMEVAR_Set(kValue, 0.9f, false);
    calls.clear();
    Draw(Child(0));
    EXPECT_TRUE(calls.empty());
}

// --- Option selectors ------------------------------------------------------------

class OptionTest : public BarTest {
protected:
    // Every text has two characters, which the width check in OnlyTheCurrentRowIsDrawn relies on.
    OptionTest() { LoadKitLocals({std::string("ab"), std::string("cd"), std::string("ef")}); }
    ~OptionTest() override { LoadKitLocals(nullptr, 0); }
    // A selector of three rows (values 0, 1, 2) with these rewards, each
    // row labelled by text 0, 1 or 2.
    static uint32_t Selector(UIKitBuilder& b, std::vector<int16_t> rewards, uint16_t flags = 0) {
        UIOptionRecord head{};
        head.variable = kValue;
        head.optionFlags = flags;
        head.x = head.y = 0.25f;
        std::vector<UIKitOptionRow> rows;
        UITextStyle style;
        UI_InitTextStyle(&style);
        const uint32_t styled = b.Style(style);
        for (size_t i = 0; i < rewards.size(); ++i) {
            UITextRecord text{};
            text.header.type = ELEM_TEXT;
            text.textNumber = int16_t(i);
            text.slot = -1;
            // The row's index serves as its value, so a start of 7 or 9 matches no row.
            rows.push_back({b.Text(text, styled), 0, float(i), rewards[i]});
        }
        return UIKIT_Option(b, head, rows);
    }
};

TEST_F(OptionTest, StepsOverLockedRowsAndStaysWhenAllOthersAreLocked) {
    struct Case {
        const char* name;
        std::vector<int16_t> rewards;
        uint16_t flags;
        int16_t pageId;
        float start;
        int32_t code;
        float expected;
        int32_t answer;
        // Not the same as a changed value. With rewards {0, 5, 6} and a start of 0, the search
        // passes both locked rows, comes round to row 0 and sounds although the value stays. With
        // no current row and all rows locked nothing is selected, so it is silent, yet the code is
        // still answered.
        bool valueSound;
    };
    // Rewards other than 0 are locked: no reward list is loaded.
    const std::vector<Case> cases = {
        {"forward skips a locked row", {0, 5, 0}, 0, 1001, 0.0f, 4, 2.0f, 4, true},
        {"back wraps", {0, 0, 0}, 0, 1001, 0.0f, 3, 2.0f, 3, true},
        {"others locked: stays", {0, 5, 6}, 0, 1001, 0.0f, 4, 0.0f, 4, true},
        {"no current row: one round", {5, 6, 0}, 0, 1001, 7.0f, 4, 2.0f, 4, true},
        {"no current row, all locked", {5, 6, 8}, 0, 1001, 7.0f, 4, 7.0f, 4, false},
        {"confirm steps forward", {0, 0, 0}, 0, 1001, 1.0f, 5, 2.0f, 5, true},
        {"not on page 1030", {0, 0, 0}, 0, 1030, 1.0f, 5, 1.0f, 0, false},
        {"fixed", {0, 0, 0}, kOptionFixed, 1001, 1.0f, 4, 1.0f, 0, false},
        {"up is not for selectors", {0, 0, 0}, 0, 1001, 1.0f, 1, 1.0f, 0, false},
    };
    ASSERT_TRUE(Serve([&](UIKitBuilder& b) {
        std::vector<uint32_t> out;
        for (const Case& c : cases) out.push_back(Selector(b, c.rewards, c.flags));
        return out;
    }));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        GAMEVAR_Set(kValue, c.start, false);
        // The page is shared by all cases, so its id is set each time; otherwise the 1030 case
        // would affect those after it.
        page->id = c.pageId;
        calls.clear();
        EXPECT_EQ(Child(int32_t(i))->Update(page, c.code), c.answer);
        EXPECT_FLOAT_EQ(GAMEVAR_Get(kValue), c.expected);
        // Looks for this one sound only, so other recorded calls do not matter here.
        const bool sounded =
            std::find(calls.begin(), calls.end(), "UI_PageSound " + std::to_string(kValueSound)) != calls.end();
        EXPECT_EQ(sounded, c.valueSound);
    }
}

TEST_F(OptionTest, OnlyTheCurrentRowIsDrawn) {
    ASSERT_TRUE(Serve([](UIKitBuilder& b) { return std::vector<uint32_t>{Selector(b, {0, 0, 0})}; }));
    GAMEVAR_Set(kValue, 1.0f, false);
    Draw(Child(0));
    // One text line, so one region, at the selector's place.
    ASSERT_EQ(UI_GetHitRegionCount(), 1);
    EXPECT_NEAR(UI_GetHitRegion(0)->left, 0.25f, 1e-5f);
    // Row 1 is labelled "cd", two glyphs wide.
    EXPECT_NEAR(UI_GetHitRegion(0)->right - UI_GetHitRegion(0)->left, 2.0f * uitest::kGlyph, 1e-5f);
    // A value no row has draws nothing.
    GAMEVAR_Set(kValue, 9.0f, false);
    Draw(Child(0));
    // The region from the draw before must be gone as well, so this also shows that regions do not
    // pile up between draws.
    EXPECT_EQ(UI_GetHitRegionCount(), 0);
}

}  // namespace

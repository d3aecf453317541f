// UI text: wrapping, alignment, widescreen adaptation and hit regions of
// UI_DrawText and UI_LayoutText with a font whose glyphs all advance alike;
// the three text elements with their formats and run-time records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_variables.h"
#include "tests/tools/locals_table.h"
#include "tests/ui/ui_test_kit.h"
#include "ui/screens/screen_stack.h"

namespace {

using namespace uitest;

using TextDrawTest = UIDrawTest;

UITextStyle StyleOf(int16_t alignment, float wrap, uint32_t colour = 0x80808080u) {
    UITextStyle s;
    UI_InitTextStyle(&s);
    s.alignment = alignment;
    s.wrapWidth = wrap;
    s.colour = colour;
    return s;
}

TEST_F(TextDrawTest, LinesWrapAlignAndRecordTheirRegions) {
    struct Line {
        float left;
        int glyphs;
    };
    struct Case {
        const char* what;
        const char* text;
        int16_t alignment;
        float wrap;  // in glyphs
        std::vector<Line> lines;
    };
    const Case cases[] = {
        // Trailing blanks are no part of the centred width.
        {"centred, ending in two spaces", "abc  ", 1, 0, {{0.5f - 1.5f * kGlyph, 3}}},
        {"right-aligned", "ab", 2, 0, {{0.5f - 2 * kGlyph, 2}}},
        // A word longer than the wrap width is cut at it.
        {"a long word", "abcdefghij", 0, 4.5f, {{0.5f, 4}, {0.5f, 4}, {0.5f, 2}}},
        // The wrap falls on the last blank taken; blanks start no line.
        {"words", "ab cd  efg", 0, 6.5f, {{0.5f, 5}, {0.5f, 3}}},
        {"line feeds, an empty line between", "a\n\nb", 0, 0, {{0.5f, 1}, {0.5f, 0}, {0.5f, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UI_BeginHitRegions();
        const float end =
            UI_DrawText(c.text, UITextPosition{0.5f, 0.25f, 17.0f}, StyleOf(c.alignment, c.wrap * kGlyph), true);
        EXPECT_FLOAT_EQ(end, 0.25f + float(c.lines.size()) * kLine);
        const std::vector<UIHitRegion> regions = Regions();
        const std::vector<PortShape> glyphs = Glyphs();
        size_t region = 0, glyph = 0;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const Line& line = c.lines[i];
            if (line.glyphs == 0) continue;
            ASSERT_LT(region, regions.size());
            const UIHitRegion& r = regions[region++];
            EXPECT_NEAR(r.left, line.left, 1e-5f) << i;
            EXPECT_NEAR(r.right - r.left, line.glyphs * kGlyph, 1e-5f) << i;
            EXPECT_NEAR(r.top, 0.25f + float(i) * kLine, 1e-5f) << i;
            EXPECT_NEAR(r.bottom - r.top, kLine, 1e-5f) << i;
            // The line's glyphs start at its region, one glyph apart.
            for (int g = 0; g < line.glyphs; ++g, ++glyph) {
                ASSERT_LT(glyph, glyphs.size());
                EXPECT_NEAR(Left(glyphs[glyph]), line.left + float(g) * kGlyph, 1e-4f) << i << " " << g;
                EXPECT_NEAR(Top(glyphs[glyph]), r.top, 1e-4f);
            }
        }
        EXPECT_EQ(region, regions.size());
        EXPECT_EQ(glyph, glyphs.size());
    }
}

TEST_F(TextDrawTest, TransparentTextRecordsRegionsButQueuesNothing) {
    UI_DrawText("abc", UITextPosition{0.1f, 0.1f, 17.0f}, StyleOf(0, 0, 0x00808080u), true);
    EXPECT_EQ(UI_GetHitRegionCount(), 1);
    EXPECT_TRUE(Glyphs().empty());
    UI_SetTextFadePercent(100.0f);
    UI_DrawText("abc", UITextPosition{0.1f, 0.1f, 17.0f}, StyleOf(0, 0), true);
    UI_SetTextFadePercent(0.0f);
    EXPECT_EQ(UI_GetHitRegionCount(), 2);
    EXPECT_TRUE(Glyphs().empty());
}

// In widescreen modes the 4:3 layout is squeezed into the middle: positions
// and widths by 0.75 across, unless the text asks to keep them.
TEST_F(TextDrawTest, WidescreenSqueezesPositionsAndWidths) {
    GFX_SetWidescreenMode(true);
    UI_DrawText("abcdef", UITextPosition{0.1f, 0.2f, 17.0f}, StyleOf(0, 4.5f * kGlyph), true);
    UI_DrawText("ab", UITextPosition{0.1f, 0.6f, 17.0f}, StyleOf(0, 0), false);
    const std::vector<UIHitRegion> r = Regions();
    ASSERT_EQ(r.size(), 3u);
    // x = (0.1 - 0.5) x 0.75 + 0.5; the wrap width and the glyphs shrink
    // alike, so the lines still hold 4 and 2 glyphs.
    EXPECT_NEAR(r[0].left, 0.2f, 1e-5f);
    EXPECT_NEAR(r[0].right - r[0].left, 4 * kGlyph * 0.75f, 1e-5f);
    EXPECT_NEAR(r[1].right - r[1].left, 2 * kGlyph * 0.75f, 1e-5f);
    EXPECT_NEAR(r[0].top, 0.2f, 1e-5f);  // y keeps its place: the scale down is 1
    // Not adapted: the position stays.
    EXPECT_NEAR(r[2].left, 0.1f, 1e-5f);
    EXPECT_NEAR(r[2].top, 0.6f, 1e-5f);
}

TEST_F(TextDrawTest, LayoutFindsTheFirstLine) {
    struct Case {
        const char* text;
        float wrap;  // in glyphs
        int32_t bytes;
    };
    const Case cases[] = {
        {"ab cd", 4.5f, 2},     // room for four of the five bytes: the line ends before the blank
        {"ab cd", 0, 5},        // no wrap
        {"ab\ncd", 0, 3},       // the line feed counts
        {"\n", 0, 1},           //
        {"abcdef", 3.5f, 3},    // a word cut at the width
        {"", 0, 0},             //
        {"\xC3\xA9t\xC3\xA9", 2.5f, 3},  // whole sequences
    };
    for (const Case& c : cases)
        EXPECT_EQ(UI_LayoutText(c.text, StyleOf(0, c.wrap * kGlyph), true), c.bytes) << c.text;
}

// --- The elements --------------------------------------------------------------

class TextElementTest : public UIDrawTest {
protected:
    TextElementTest() {
        LoadKitLocals({std::string("abc"), std::string("%d:%02d"), std::string("x%sy %d %% %n"),
                       std::string("%.300f"), std::string("q")});
    }
    ~TextElementTest() override { LoadKitLocals(nullptr, 0); }
    DrawStateStack State() {
        DrawStateStack s;
        s.Init();
        return s;
    }
    UIOpenContext context{0, nullptr, nullptr};
};

TEST_F(TextElementTest, TextsOpenOnceDrawAndPublishTheirHeight) {
    UITextRecord* t = records.Text(ELEM_TEXT, 0, 0.25f, 0.5f, records.Style());
    t->slot = 5;
    // A text placed by that slot lands below it; opening it empties the
    // slot, so it opens first.
    UITextRecord* below = records.Text(ELEM_TEXT, 4, 0.25f, 0.5f, records.Style());
    below->slot = 5;
    below->textFlags = kTextSlotOffsetsY;
    UIElement::Bind(E(below));
    ASSERT_TRUE(E(below)->Open(context));
    UIElement::Bind(E(t));
    ASSERT_TRUE(E(t)->Open(context));
    ASSERT_TRUE(E(t)->Open(context));
    ASSERT_NE(t->state.Get(), nullptr);
    EXPECT_EQ(t->state->openCount, 2);
    DrawStateStack s = State();
    E(t)->Draw(&s);
    EXPECT_EQ(Glyphs().size(), 3u);
    const float* published = UI_GetTextSlotValue(5);
    ASSERT_NE(published, nullptr);
    EXPECT_NEAR(*published, kLine, 1e-6f);
    UI_BeginHitRegions();
    E(below)->Draw(&s);
    ASSERT_EQ(UI_GetHitRegionCount(), 1);
    EXPECT_NEAR(UI_GetHitRegion(0)->top, 0.5f + kLine, 1e-5f);
    E(t)->Close();
    EXPECT_NE(t->state.Get(), nullptr);
    E(t)->Close();
    EXPECT_EQ(t->state.Get(), nullptr);
    E(below)->Close();
}

TEST_F(TextElementTest, OpeningFailsWithoutAStyleOrRoom) {
    UITextRecord* bare = records.Text(ELEM_TEXT, 0, 0.1f, 0.1f, nullptr);
    UIElement::Bind(E(bare));
    EXPECT_FALSE(E(bare)->Open(context));
    UI_FreeArena();
    UI_CreateArena(16);
    UITextRecord* t = records.Text(ELEM_TEXT, 0, 0.1f, 0.1f, records.Style());
    UIElement::Bind(E(t));
    EXPECT_FALSE(E(t)->Open(context));
    EXPECT_EQ(t->state.Get(), nullptr);
}

TEST_F(TextElementTest, NumbersAndStringsPrintOnlyTheirOwnConversions) {
    struct Case {
        const char* what;
        int16_t text;
        uint16_t flags;
        float value;
        const char* shown;
    };
    const Case cases[] = {
        {"minutes and seconds", 1, kNumberMinutes, 3725.0f, "2:05"},
        {"hours first", 1, kNumberHours, 3725.0f, "1:02"},
        {"rounded to the second", 1, kNumberMinutes, 59.6f, "1:00"},
        {"too long for its buffer", 3, 0, 1.0f, "ERROR OOM"},
        // %s is no number conversion, %n never takes an argument.
        {"only numbers", 2, 0, 7.0f, "x%sy 7 % %n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIFormatNumberRecord* n = records.Text<UIFormatNumberRecord>(ELEM_FORMAT_NUMBER, c.text, 0, 0, records.Style());
        n->formatFlags = c.flags;
        n->variable = 300;
        GAMEVAR_Set(300, c.value, false);
        UIElement::Bind(E(n));
        ASSERT_TRUE(E(n)->Open(context));
        EXPECT_STREQ(n->buffer.Get(), c.shown);
        E(n)->Close();
    }
    UIFormatStringRecord* f = records.Text<UIFormatStringRecord>(ELEM_FORMAT_STRING, 2, 0, 0, records.Style());
    f->argumentSlot = -1;
    UIElement::Bind(E(f));
    const UIOpenContext withString{0, nullptr, "Z"};
    ASSERT_TRUE(E(f)->Open(withString));
    EXPECT_STREQ(f->shown.Get(), "xZy %d % %n");
    EXPECT_EQ(f->bufferSize, int16_t(strlen("xZy %d % %n") + 1));
    E(f)->Close();
    EXPECT_EQ(f->shown.Get(), nullptr);
    EXPECT_EQ(f->bufferSize, 0);
}

// Data may name one slot for a text's published height and for a formatted
// string's argument: the float's bytes are never printed as a text.
TEST_F(TextElementTest, AFormattedStringReadsNoPublishedFloatAsItsArgument) {
    UITextRecord* t = records.Text(ELEM_TEXT, 0, 0.1f, 0.1f, records.Style());
    t->slot = 7;
    UIElement::Bind(E(t));
    ASSERT_TRUE(E(t)->Open(context));
    DrawStateStack s = State();
    E(t)->Draw(&s);
    ASSERT_NE(UI_GetTextSlotValue(7), nullptr);
    ASSERT_NE(*UI_GetTextSlotValue(7), 0.0f);
    EXPECT_EQ(UI_GetTextSlotText(7), nullptr);
    EXPECT_STREQ(UI_GetTextSlot(7), "");

    UIFormatStringRecord* f = records.Text<UIFormatStringRecord>(ELEM_FORMAT_STRING, 2, 0, 0, records.Style());
    f->argumentSlot = 7;
    f->bufferSize = 40;  // room for the text put in later
    UIElement::Bind(E(f));
    ASSERT_TRUE(E(f)->Open(context));
    EXPECT_STREQ(f->shown.Get(), "xy %d % %n");
    // A text put in the slot afterwards is read again.
    UI_SetTextSlot(7, "W");
    EXPECT_EQ(UI_GetTextSlotValue(7), nullptr);
    E(f)->Update(nullptr, 0);
    EXPECT_STREQ(f->shown.Get(), "xWy %d % %n");
    E(f)->Close();
    E(t)->Close();
    UI_SetTextSlot(7, nullptr);
}

// A text that shows its slot as it stands (the heads-up hint and objective)
// opened while the slot is empty shows the slot's text once it is set, even
// where nothing updates it (overlays in play are only drawn), follows a new
// text and shows nothing once the slot is emptied again.
TEST_F(TextElementTest, ASlotShownAsItStandsFollowsTheSlotWhenDrawn) {
    UI_SetTextSlot(22, nullptr);
    UIFormatStringRecord* f = records.Text<UIFormatStringRecord>(ELEM_FORMAT_STRING, 2, 0.1f, 0.1f, records.Style());
    f->direct = 1;
    f->argumentSlot = 22;
    UIElement::Bind(E(f));
    ASSERT_TRUE(E(f)->Open(context));
    DrawStateStack s = State();
    struct Step {
        const char* slot;
        size_t glyphs;  // the glyphs this draw queues
    };
    const Step steps[] = {{nullptr, 0}, {"hint", 4}, {"ok", 2}, {nullptr, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.slot ? step.slot : "empty");
        UI_SetTextSlot(22, step.slot);
        Glyphs();  // nothing queued before
        E(f)->Draw(&s);
        EXPECT_EQ(Glyphs().size(), step.glyphs);
    }
    E(f)->Close();
}

// A formatted string naming a game variable shows the text whose number
// the game's counter of that number holds (the hint on show keeps its text
// number in counter 13), its own text while the counter holds none; shown
// as it stands it follows the counter when drawn, printed it takes the
// text as its argument.
TEST_F(TextElementTest, AVariablesTextComesFromItsCounter) {
    constexpr int16_t kHintCounter = 13;
    struct Case {
        bool direct;
        int16_t counter;  // the text number the counter holds
        const char* shown;
    };
    const Case cases[] = {
        {true, 4, "q"},
        {true, 0, "abc"},  // none: the element's own text 0
        {false, 4, "xqy %d % %n"},
        {false, 0, "xx%sy %d %% %ny %d % %n"},  // its own text, text 2, is the argument
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direct ? "as it stands, " : "printed, ") + std::to_string(c.counter));
        GAMEVAR_SetCounter(kHintCounter, c.counter);
        UIFormatStringRecord* f =
            records.Text<UIFormatStringRecord>(ELEM_FORMAT_STRING, c.direct ? 0 : 2, 0.1f, 0.1f, records.Style());
        f->direct = c.direct ? 1 : 0;
        f->argumentSlot = -1;
        f->variable = kHintCounter;
        f->bufferSize = 64;
        UIElement::Bind(E(f));
        ASSERT_TRUE(E(f)->Open(context));
        EXPECT_STREQ(f->shown.Get(), c.shown);
        if (c.direct) {
            // Another hint comes up while the text is on show.
            GAMEVAR_SetCounter(kHintCounter, 1);
            DrawStateStack s = State();
            E(f)->Draw(&s);
            EXPECT_STREQ(f->shown.Get(), "%d:%02d");
        }
        E(f)->Close();
    }
    GAMEVAR_SetCounter(kHintCounter, 0);
}

TEST_F(TextElementTest, FormattedStringsLongerThanTheirLimitFailToOpen) {
    const std::string longArgument(300, 'a');
    UIFormatStringRecord* f = records.Text<UIFormatStringRecord>(ELEM_FORMAT_STRING, 2, 0, 0, records.Style());
    f->argumentSlot = -1;
    UIElement::Bind(E(f));
    const UIOpenContext withString{0, nullptr, longArgument.c_str()};
    EXPECT_FALSE(E(f)->Open(withString));
    EXPECT_EQ(f->shown.Get(), nullptr);
}

}  // namespace

// The scrolling text list written by the kit: cutting texts into lines,
// scrolling by input and by itself, paging, and its scroll bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/locals_table.h"
#include "tests/ui/element_kit_test_kit.h"
#include "ui/elements/element_records.h"
#include "ui/elements/scroll_list.h"

namespace {

using namespace elementkit;

class ScrollListTest : public ElementKitTest {
protected:
    ~ScrollListTest() override { LoadKitLocals(nullptr, 0); }
    // A list at (0.1, 0.1) of one text entry per text, showing `lines`
    // lines; wrap is the style's wrap width.
    bool ServeList(const std::vector<std::string>& texts, int16_t lines, float speed = 0.0f, float pause = 0.0f,
                   float wrap = 0.0f, uint16_t flags = 0, bool bar = false) {
        std::vector<std::optional<std::string>> table(texts.begin(), texts.end());
        LoadKitLocals(table);
        return Serve([=](UIKitBuilder& b) {
            UITextStyle style;
            UI_InitTextStyle(&style);
            style.wrapWidth = wrap;
            UIScrollListRecord head{};
            head.visibleLines = lines;
            head.listFlags = flags;
            head.depth = 17;
            head.x = head.y = 0.1f;
            head.speed = speed;
            head.pause = pause;
            std::vector<UIKitListEntry> entries;
            for (size_t i = 0; i < texts.size(); ++i) entries.push_back({int16_t(i), 0});
            uint32_t scrollBar = 0;
            if (bar) scrollBar = UIKIT_ScrollBar(b, UIScrollBar{0, 17, 0.9f, 0.1f, 0.95f, 0.5f, 0, 0x80808080u});
            return std::vector<uint32_t>{UIKIT_ScrollList(b, head, b.Style(style), scrollBar, entries)};
        });
    }
    UIScrollListCounts Counts() { return UI_GetScrollListCounts(Child(0)); }
    std::string Line(int32_t i) {
        char line[64];
        return UI_GetScrollListLine(Child(0), i, line, sizeof line) ? std::string(line) : std::string("(none)");
    }
    // The visible lines' first letters.
    std::string Window() {
        std::string out;
        for (int32_t i = 0; i < Counts().visible; ++i) out += Line(i).substr(0, 1);
        return out;
    }
};

TEST_F(ScrollListTest, AShortTextNeverScrolls) {
    ASSERT_TRUE(ServeList({"one\ntwo"}, 4));
    EXPECT_EQ(Window(), "ot");
    for (int32_t code : {2, 5, 1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Child(0)->Update(nullptr, code), code);
        EXPECT_EQ(Window(), "ot");
        EXPECT_EQ(Counts().past, 0);
    }
}

TEST_F(ScrollListTest, AutomaticScrollingRunsOffTheTopThenRewindsAfterThePause) {
    // One line a second after a pause of 2 s, three lines shown.
    ASSERT_TRUE(ServeList({"a\nb\nc\nd\ne"}, 3, 1.0f, 2.0f));
    g_gameTracker.frameTimeUs = 1000000;
    const char* windows[] = {"abc", "abc", "bcd", "cde", "de", "abc", "abc", "abc", "bcd"};
    for (const char* expected : windows) {
        Child(0)->Update(nullptr, 0);
        EXPECT_EQ(Window(), expected);
    }
}

TEST_F(ScrollListTest, ConfirmPagesAndKeepsTheLastPageUpComesBackALine) {
    ASSERT_TRUE(ServeList({"a\nb\nc\nd\ne"}, 2));
    struct Step {
        int32_t code;
        const char* window;
        int32_t past;
    };
    const Step steps[] = {{5, "cd", 2}, {5, "e", 4}, {5, "e", 4}, {1, "de", 3}, {1, "cd", 2}, {2, "de", 3},
                          {2, "de", 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.window);
        EXPECT_EQ(Child(0)->Update(nullptr, s.code), s.code);
        EXPECT_EQ(Window(), s.window);
        EXPECT_EQ(Counts().past, s.past);
        EXPECT_EQ(Counts().past + Counts().visible + Counts().coming, 5);
    }
}

TEST_F(ScrollListTest, ConfirmDoesNotPageWhenTheListSaysSo) {
    ASSERT_TRUE(ServeList({"a\nb\nc"}, 2, 0.0f, 0.0f, 0.0f, kListConfirmKeeps));
    EXPECT_EQ(Child(0)->Update(nullptr, 5), 0);
    EXPECT_EQ(Window(), "ab");
}

TEST_F(ScrollListTest, WordsWrapAtBlanksAndAWordWiderThanTheLineIsSplit) {
    // The wrap width holds six glyphs of 1/64.
    ASSERT_TRUE(ServeList({"abcdefghijkl mn", "ab cd"}, 8, 0.0f, 0.0f, 0.1f));
    std::vector<std::string> lines;
    for (int32_t i = 0; i < Counts().visible; ++i) lines.push_back(Line(i));
    EXPECT_EQ(lines, (std::vector<std::string>{"abcdef", "ghijkl", "mn", "ab cd"}));
}

TEST_F(ScrollListTest, TheScrollBarThumbShowsTheWindowAndIsTheListsDragRegion) {
    ASSERT_TRUE(ServeList({"a\nb\nc\nd\ne"}, 2, 0.0f, 0.0f, 0.0f, 0, true));
    Child(0)->Update(nullptr, 2);
    const std::vector<PortShape> quads = Draw(Child(0));
    ASSERT_EQ(quads.size(), 1u);
    // Lines 1 and 2 of 5 on a bar from 0.1 to 0.5: the thumb runs from
    // 0.18 to 0.34.
    EXPECT_NEAR((quads[0].vertices[0].y + 1.0f) * 0.5f, 0.18f, 1e-5f);
    EXPECT_NEAR((quads[0].vertices[3].y + 1.0f) * 0.5f, 0.34f, 1e-5f);
    EXPECT_NEAR((quads[0].vertices[0].x + 1.0f) * 0.5f, 0.9f, 1e-5f);
    EXPECT_EQ(quads[0].word, WordOf(3074));
    // The bar's region comes first, then one per drawn line.
    ASSERT_EQ(UI_GetHitRegionCount(), 3);
    const UIHitRegion* bar = UI_GetHitRegion(0);
    EXPECT_EQ(bar->kind, HITREGION_TEXT_SCROLL_BAR);
    EXPECT_EQ(bar->scrollList, Child(0));
    EXPECT_NEAR(bar->thumbTop, 0.18f, 1e-5f);
    EXPECT_NEAR(bar->thumbLength, 0.16f, 1e-5f);
    EXPECT_NEAR(UI_GetHitRegion(1)->top, 0.1f, 1e-5f);
    EXPECT_NEAR(UI_GetHitRegion(2)->top, 0.1f + uitest::kLine, 1e-5f);
}

// The mouse drags the thumb where it is drawn: in either screen mode the
// bar's region and the thumb of a window that shows every line are one
// rectangle. The bar runs from (0.9, 0.1) to (0.95, 0.5). Widescreen
// narrows the screen's x by 3/4 (4:3 within 16:9) around the middle: the
// bar then starts at (0.9 - 0.5) * 0.75 + 0.5 = 0.8 and is 0.0375 wide; or
// it keeps its left edge and only narrows; or it stays as it is.
TEST_F(ScrollListTest, TheScrollBarsRegionIsWhereItIsDrawn) {
    struct Case {
        bool widescreen;
        uint16_t barFlags;
        float left, right;
    };
    const Case cases[] = {
        {false, 0, 0.9f, 0.95f},
        {false, kScrollBarKeepCorner, 0.9f, 0.95f},
        {true, 0, 0.8f, 0.8375f},
        {true, kScrollBarKeepCorner, 0.9f, 0.9375f},
        {true, kScrollBarNoWidescreen, 0.9f, 0.95f},
    };
    ASSERT_TRUE(ServeList({"a\nb"}, 2, 0.0f, 0.0f, 0.0f, 0, true));
    UIScrollBar* scrollBar = Child<UIScrollListRecord>(0)->scrollBar;
    ASSERT_NE(scrollBar, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "widescreen " << c.widescreen << " flags " << c.barFlags);
        scrollBar->barFlags = c.barFlags;
        GFX_SetWidescreenMode(c.widescreen);
        const std::vector<PortShape> quads = Draw(Child(0));
        ASSERT_EQ(quads.size(), 1u);
        const PortInputVertex* v = quads[0].vertices;
        EXPECT_NEAR((v[0].x + 1.0f) * 0.5f, c.left, 1e-5f);
        EXPECT_NEAR((v[3].x + 1.0f) * 0.5f, c.right, 1e-5f);
        EXPECT_NEAR((v[0].y + 1.0f) * 0.5f, 0.1f, 1e-5f);
        EXPECT_NEAR((v[3].y + 1.0f) * 0.5f, 0.5f, 1e-5f);
        ASSERT_GE(UI_GetHitRegionCount(), 1);
        const UIHitRegion* bar = UI_GetHitRegion(0);
        EXPECT_EQ(bar->kind, HITREGION_TEXT_SCROLL_BAR);
        EXPECT_NEAR(bar->left, c.left, 1e-5f);
        EXPECT_NEAR(bar->right, c.right, 1e-5f);
        EXPECT_NEAR(bar->top, 0.1f, 1e-5f);
        EXPECT_NEAR(bar->bottom, 0.5f, 1e-5f);
        EXPECT_NEAR(bar->thumbTop, 0.1f, 1e-5f);
        EXPECT_NEAR(bar->thumbLength, 0.4f, 1e-5f);
    }
}

TEST_F(ScrollListTest, AutomaticScrollingSlidesTheWindowUpAsItsTimerRuns) {
    ASSERT_TRUE(ServeList({"a\nb\nc"}, 2, 1.0f, 0.0f));
    g_gameTracker.frameTimeUs = 250000;
    Child(0)->Update(nullptr, 0);
    Draw(Child(0));
    ASSERT_EQ(UI_GetHitRegionCount(), 2);
    // A quarter of the way to the next line: a quarter of a line higher.
    EXPECT_NEAR(UI_GetHitRegion(0)->top, 0.1f - 0.25f * uitest::kLine, 1e-5f);
}

}  // namespace

// The subtitle box: lines entering at the bottom, the cut of a wide text,
// the countdown and the strip behind the text.
#include <gtest/gtest.h>

#include <string>

#include "core/loop/main_loop.h"
#include "tests/ui/plain_screens.h"
#include "tests/ui/ui_test_kit.h"
#include "ui/hud/subtitle_box.h"
#include "world/game_tracker.h"

namespace {

class SubtitleBoxTest : public uitest::UIDrawTest {
protected:
    SubtitleBoxTest() {
        m_timeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        m_state = g_mainLoop.state;
        g_mainLoop.state = MAINSTATE_PLAY;
        SUBTITLE_ClearBox();
    }
    ~SubtitleBoxTest() override {
        SUBTITLE_ClearBox();
        g_gameTracker.timeMult = m_timeMult;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_mainLoop.state = m_state;
    }
    static std::string Line(int32_t n) { return SUBTITLE_GetLine(n); }
    // One draw of the box: the shapes it queued, text included.
    static std::vector<PortShape> Draw(int32_t force) {
        GFX_ResetFrameLists();
        SUBTITLE_DrawBox(force);
        FONT_FlushText();
        std::vector<PortShape> shapes = PORTKIT_ReadOverlay();
        GFX_ResetFrameLists();
        return shapes;
    }
    // The strips among them: quads from x -0.85 to 0.85.
    static int32_t Strips(const std::vector<PortShape>& shapes) {
        int32_t strips = 0;
        for (const PortShape& s : shapes)
            if (s.vertices[0].x == -0.85f && s.vertices[1].x == 0.85f) ++strips;
        return strips;
    }
    float m_timeMult = 1.0f;
    int32_t m_state = 0;
};

// 0.85 of the screen holds 54 glyphs of the kit's font: the first line ends
// at the last blank before the 55th character; the rest, blank and all,
// goes below, and both are shown at once.
TEST_F(SubtitleBoxTest, AWideTextFillsBothLines) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += i ? " abcd" : "abcd";
    SUBTITLE_AddLine(text.c_str(), 90);
    EXPECT_EQ(Line(0), text.substr(0, 49));
    EXPECT_EQ(Line(1), " abcd abcd");
    EXPECT_EQ(g_subtitleBox.widths[0], 0.85f);
    EXPECT_EQ(g_subtitleBox.widths[1], 0.85f);
    EXPECT_EQ(g_subtitleBox.countdown, 90.0f);
}

// The rest is cut to the 255 bytes a line holds, never inside a character.
TEST_F(SubtitleBoxTest, ALongRestIsCutOnACharacterBoundary) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "abcd ";
    text += std::string(9, 'x');
    for (int i = 0; i < 150; ++i) text += "\u00e9";
    SUBTITLE_AddLine(text.c_str(), 90);
    std::string rest = " " + std::string(9, 'x');
    for (int i = 0; i < 122; ++i) rest += "\u00e9";
    EXPECT_EQ(Line(0), text.substr(0, 49));
    EXPECT_EQ(Line(1), rest);
}

TEST_F(SubtitleBoxTest, AThirdTextDropsTheOldest) {
    for (const char* text : {"one", "two", "three"}) SUBTITLE_AddLine(text, 90);
    EXPECT_EQ(Line(0), "two");
    EXPECT_EQ(Line(1), "three");
}

TEST_F(SubtitleBoxTest, TextsWhilePausedAreLost) {
    for (uint8_t state : {PLAYSTATE_PAUSED, PLAYSTATE_LEVEL_FINISHED}) {
        g_gameTracker.playState = state;
        testing::internal::CaptureStderr();
        SUBTITLE_AddLine("lost", 90);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << int(state);
        EXPECT_EQ(Line(1), "") << int(state);
        EXPECT_EQ(g_subtitleBox.countdown, 0.0f);
    }
}

// Each text shown is one line of the debugger output, whole however the box
// cuts it, so a run without a display shows what a player reads.
TEST_F(SubtitleBoxTest, EachTextShownIsALineOfTheDebuggerOutput) {
    std::string wide;
    for (int i = 0; i < 12; ++i) wide += i ? " abcd" : "abcd";
    testing::internal::CaptureStderr();
    SUBTITLE_AddLine("The pendulum keeps the hall's time.", 90);
    SUBTITLE_AddLine(wide.c_str(), 90);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Subtitle: The pendulum keeps the hall's time.\nSubtitle: " + wide + "\n");
}

// Every 90 frames the box scrolls up a line; after the last text it is empty
// in two steps. A shorter duration does not shorten a running countdown.
TEST_F(SubtitleBoxTest, TheBoxScrollsEveryLineTime) {
    SUBTITLE_AddLine("first", 90);
    for (int32_t frame = 0; frame < 89; ++frame) SUBTITLE_DrawBox(0);
    EXPECT_EQ(Line(1), "first");
    SUBTITLE_DrawBox(0);
    EXPECT_EQ(Line(0), "first");
    EXPECT_EQ(Line(1), "");
    EXPECT_EQ(g_subtitleBox.countdown, 90.0f);
    for (int32_t frame = 0; frame < 10; ++frame) SUBTITLE_DrawBox(0);
    SUBTITLE_AddLine("second", 30);
    EXPECT_EQ(g_subtitleBox.countdown, 80.0f);
    EXPECT_EQ(Line(0), "first");
    EXPECT_EQ(Line(1), "second");
    for (int32_t frame = 0; frame < 80; ++frame) SUBTITLE_DrawBox(0);
    EXPECT_EQ(Line(0), "second");
    EXPECT_EQ(Line(1), "");
    for (int32_t frame = 0; frame < 90; ++frame) SUBTITLE_DrawBox(0);
    EXPECT_EQ(Line(0), "");
    EXPECT_EQ(Line(1), "");
}

// Under an open menu the box is neither drawn nor counted down unless
// forced; forced, its text is drawn without the strip and it counts down.
TEST_F(SubtitleBoxTest, AMenuHidesTheBoxUnlessForced) {
    SUBTITLE_AddLine("shown", 90);
    std::vector<PortShape> shapes = Draw(0);
    EXPECT_EQ(Strips(shapes), 1);
    EXPECT_EQ(shapes.size(), 6u) << "five glyphs and the strip";
    EXPECT_EQ(g_subtitleBox.countdown, 89.0f);
    uitest::PlainScreens screens;
    ASSERT_TRUE(UI_PushScreen(40, 0));
    EXPECT_TRUE(Draw(0).empty());
    EXPECT_EQ(g_subtitleBox.countdown, 89.0f);
    shapes = Draw(1);
    EXPECT_EQ(Strips(shapes), 0);
    EXPECT_EQ(shapes.size(), 5u) << "the five glyphs of the text alone";
    EXPECT_EQ(g_subtitleBox.countdown, 88.0f);
    UI_PopAllScreens();
    // Two lines, two strips; paused, no countdown.
    SUBTITLE_AddLine("below", 90);
    g_gameTracker.playState = PLAYSTATE_PAUSED;
    shapes = Draw(0);
    EXPECT_EQ(Strips(shapes), 2);
    EXPECT_EQ(g_subtitleBox.countdown, 90.0f);
    // The strips meet: the upper one from 0.788 - 0.006 down to the next
    // line less the margin, the lower one to its line's end plus it (as
    // -1 to 1 from the top).
    std::vector<std::pair<float, float>> spans;
    for (const PortShape& q : shapes)
        if (q.vertices[0].x == -0.85f) spans.emplace_back(q.vertices[0].y, q.vertices[2].y);
    ASSERT_EQ(spans.size(), 2u);
    const float step = 22.0f / 448.0f;
    EXPECT_NEAR(spans[0].first, 2 * (0.788f - 0.006f) - 1, 1e-5f);
    EXPECT_NEAR(spans[0].second, 2 * (0.788f + step - 0.006f) - 1, 1e-5f);
    EXPECT_NEAR(spans[1].first, spans[0].second, 1e-5f);
    EXPECT_NEAR(spans[1].second, 2 * (0.788f + 2 * step + 0.006f) - 1, 1e-5f);
}

}  // namespace

#include "ui/questions.h"
#include "ui/screens.h"

#include <gtest/gtest.h>

#include "core/loop/main_loop.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"

namespace {

class ScreensTest : public testing::Test {
protected:
    void SetUp() override { UI_Init(); }
    void TearDown() override {
        UI_Init();
        g_mainLoop.state = 0;
        g_streamUnits[0] = StreamUnit{};
        g_gameTracker.currentUnitId = -1;
    }
};

int32_t s_dismissed;

// A callback closes its box, as the game's own callbacks do.
void OnDismissed(int32_t argument) {
    s_dismissed = argument;
    UI_PopScreen();
}

// Until the screens have pages, the questions the game asks itself are
// answered at the next update: a message box is dismissed once with its
// callback (a box without one closes on its own), a question gets its first
// answer, and the quit question ends the program.
TEST_F(ScreensTest, TheGamesOwnQuestionsAreAnswered) {
    s_dismissed = 0;
    ASSERT_TRUE(UI_ShowMessageBox("text", OnDismissed, 42, 0));
    EXPECT_EQ(UI_GetTopScreenId(), kUIScreenMessageBox);
    EXPECT_STREQ(UI_GetMessageText(), "text");
    UI_Update();
    EXPECT_EQ(s_dismissed, 42);
    EXPECT_FALSE(UI_IsMenuOpen());

    // A box whose callback leaves it open is not answered twice.
    s_dismissed = 0;
    ASSERT_TRUE(UI_ShowMessageBox("kept", [](int32_t argument) { s_dismissed += argument; }, 5, 0));
    UI_Update();
    UI_Update();
    EXPECT_EQ(s_dismissed, 5);
    EXPECT_EQ(UI_GetTopScreenId(), kUIScreenMessageBox);
    UI_PopScreen();
    ASSERT_TRUE(UI_ShowMessageBox("alone", nullptr, 0, 0));
    UI_Update();
    EXPECT_FALSE(UI_IsMenuOpen());

    s_dismissed = 0;
    ASSERT_TRUE(UI_ShowQuestion("sure?", nullptr, OnDismissed, 1, OnDismissed, 2, nullptr, 0, 0));
    EXPECT_TRUE(UI_IsQuestionOpen());
    UI_Update();
    EXPECT_EQ(s_dismissed, 1);
    EXPECT_FALSE(UI_IsQuestionOpen());

    for (int32_t quit : {kUIScreenQuitFrontEnd, kUIScreenQuitPlay}) {
        g_mainLoop.state = MAINSTATE_PLAY;
        UI_PushScreen(6, 1);
        UI_PushScreen(quit, 0);
        UI_Update();
        EXPECT_EQ(g_mainLoop.state, MAINSTATE_QUIT) << quit;
        EXPECT_FALSE(UI_IsScreenOnStack(quit)) << quit;
        EXPECT_TRUE(UI_IsScreenOnStack(6)) << quit;
        UI_PopAllScreens();
    }
}

TEST_F(ScreensTest, TheWorldShowsWithACurrentUnitAndNoScreenHidingIt) {
    static StreamUnitData data;
    EXPECT_FALSE(UI_IsWorldVisible());
    g_streamUnits[0].unitId = 4;
    g_streamUnits[0].state = UNITSTATE_LOADED;
    g_streamUnits[0].data = &data;
    g_gameTracker.currentUnitId = 4;
    EXPECT_TRUE(UI_IsWorldVisible());
    UI_DefineScreen(300, UISCREEN_HIDES_WORLD);
    UI_PushScreen(300, 0);
    EXPECT_FALSE(UI_IsWorldVisible());
    UI_PopScreen();
    EXPECT_TRUE(UI_IsWorldVisible());
}

TEST_F(ScreensTest, PoppingAllClosesTheBackground) {
    UI_SetBackgroundScreen(21);
    UI_PushScreen(1, 0);
    UI_PopAllScreens();
    EXPECT_EQ(UI_GetBackgroundScreen(), 0);
    EXPECT_FALSE(UI_IsMenuOpen());
}

}  // namespace

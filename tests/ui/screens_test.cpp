// The screen stack: pushes and pops, see-through screens, overlays, the
// pending callback, the pad check, text slots and the message screens.
#include "ui/screens/screen_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/ui/plain_screens.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_values.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"

namespace {

class ScreensTest : public testing::Test {
protected:
    void SetUp() override {
        UI_Init();
        UI_ClearTextSlots();
        g_gameTracker.timeMult = 1.0f;
        // A pause screen another test closed may have asked to resume play.
        g_gameTracker.gameFlags = 0;
    }
    void TearDown() override {
        UI_PopAllScreens();
        UI_CloseAllOverlays();
        UI_Init();
        g_mainLoop.state = 0;
        g_streamUnits[0] = StreamUnit{};
        g_gameTracker.currentUnitId = -1;
        g_gameTracker.gameFlags = 0;
    }
    uitest::PlainScreens screens;
};

TEST_F(ScreensTest, TheSeventhPushFailsAndLeavesTheStack) {
    for (int32_t id = 1; id <= 6; ++id) ASSERT_TRUE(UI_PushScreen(id, 0)) << id;
    EXPECT_FALSE(UI_PushScreen(7, 0));
    EXPECT_EQ(UI_GetTopScreenId(), 6);
    EXPECT_EQ(UI_GetStackDepth(), 6);
    // A refused id fails the same way and gives its arena mark back.
    UI_PopScreen();
    screens.Refuse(8);
    const int32_t marks = UI_GetScreenArena()->top;
    EXPECT_FALSE(UI_PushScreen(8, 0));
    EXPECT_EQ(UI_GetScreenArena()->top, marks);
    EXPECT_EQ(UI_GetTopScreenId(), 5);
}

// Action 12 quits when called with the accept code, as a timed action calls
// it: the main state counts the firings.
int32_t Frames(int32_t frames) {
    int32_t fired = 0;
    for (int32_t i = 0; i < frames; ++i) {
        g_mainLoop.state = MAINSTATE_FRONT_END;
        UI_Update();
        if (g_mainLoop.state == MAINSTATE_QUIT) ++fired;
    }
    return fired;
}

TEST_F(ScreensTest, ATimedActionFiresEveryPeriodWhileItsScreenTakesInput) {
    static UITimedAction timed;
    timed = UITimedAction{};
    timed.action = 12;
    timed.period = 2.0f;
    screens.FindScreen(1)->timed = &timed;
    screens.SetFlags(2, kScreenSeeThrough);
    ASSERT_TRUE(UI_PushScreen(1, 0));
    // Frames 1, 61 and 121 at a factor of 1: two seconds are 60 frames.
    EXPECT_EQ(Frames(121), 3);
    // Below a see-through screen it updates without input: the timer stops.
    ASSERT_TRUE(UI_PushScreen(2, 0));
    EXPECT_EQ(Frames(200), 0);
    UI_PopScreen();
    EXPECT_EQ(Frames(59), 0);
    EXPECT_EQ(Frames(1), 1) << "the countdown goes on from where it stopped";
    // A frozen screen (its closing begun) runs no timer either.
    screens.FindScreen(1)->flags |= kScreenClosing;
    EXPECT_EQ(Frames(120), 0);
    screens.FindScreen(1)->flags &= ~kScreenClosing;
    screens.FindScreen(1)->timed = nullptr;
}

TEST_F(ScreensTest, OverlaysOpenOnceAndCloseFromTheLast) {
    UI_CreateOverlayArena(4096);
    const int32_t marks = UI_GetOverlayArena()->top;
    UI_OpenOverlay(kUIOverlayHud);
    UI_OpenOverlay(kUIOverlayHud);  // once only
    UI_OpenOverlay(kUIOverlayHud1);
    UI_OpenOverlay(kUIOverlayHud2);
    UI_OpenOverlay(5003);  // a fourth is refused
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud2));
    EXPECT_FALSE(UI_IsOverlayOpen(5003));
    UI_CloseOverlay(kUIOverlayHud);  // not the last: nothing
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud));
    UI_CloseOverlay(kUIOverlayHud2);
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud2));
    UI_CloseAllOverlays();
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud));
    EXPECT_EQ(UI_GetOverlayArena()->top, marks);
    UI_FreeOverlayArena();
}

int32_t s_pendingCalls;
int32_t s_pendingAnswer;
int32_t Pending(int32_t value) {
    ++s_pendingCalls;
    return value == 1 ? s_pendingAnswer : 0;
}

TEST_F(ScreensTest, APendingCallbackHoldsTheStackUntilItAnswers) {
    s_pendingCalls = 0;
    s_pendingAnswer = 0;
    ASSERT_TRUE(UI_PushScreen(20, 0));
    UI_CloseTopScreen();
    UI_SetPendingCallback(Pending, 1);
    UI_SetPendingCallback(Pending, 1);  // the same again changes nothing
    UI_Update();
    // Held: the closing screen (its close done) is popped through the
    // pending branch, and the callback stays.
    EXPECT_EQ(s_pendingCalls, 1);
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_EQ(UI_GetPendingCallback(), Pending);
    s_pendingAnswer = 1;
    UI_Update();
    EXPECT_EQ(UI_GetPendingCallback(), nullptr);
    EXPECT_EQ(s_pendingCalls, 2);
}

TEST_F(ScreensTest, APopForgetsTheSpecialsThatWaitForTheScreen) {
    for (int32_t n : {18, 19, 10, 15}) {
        const MenuSpecial special = MENU_GetSpecialCallback(n);
        if (!special) continue;
        ASSERT_TRUE(UI_PushScreen(1, 0));
        UI_SetPendingCallback(special, 0);
        UI_PopScreen();
        EXPECT_EQ(UI_GetPendingCallback(), nullptr) << n;
    }
    // Others stay.
    ASSERT_TRUE(UI_PushScreen(1, 0));
    UI_SetPendingCallback(Pending, 3);
    UI_PopScreen();
    EXPECT_EQ(UI_GetPendingCallback(), Pending);
}

TEST_F(ScreensTest, TheLastScreenWithBit29RequestsTheResume) {
    screens.SetFlags(1, kScreenResumesWhenLast);
    ASSERT_TRUE(UI_PushScreen(1, 0));
    ASSERT_TRUE(UI_PushScreen(2, 0));
    UI_PopScreen();
    EXPECT_EQ(g_gameTracker.gameFlags & GAMEFLAG_RESUME_REQUESTED, 0u) << "the stack is not empty yet";
    UI_PopScreen();
    EXPECT_NE(g_gameTracker.gameFlags & GAMEFLAG_RESUME_REQUESTED, 0u);
}

// A pad lost in play: screen 3000 comes once, and the pad's return pops it.
TEST_F(ScreensTest, APadLostInPlayPushesTheControllerScreenOnce) {
    FakeHostInput host;
    INPUT_SetHostInput(&host);
    testing::internal::CaptureStderr();
    host.PlugPad(0);
    INPUT_Init();
    INPUT_Rescan();
    ASSERT_TRUE(INPUT_IsPadConnected(0));
    g_mainLoop.state = MAINSTATE_PLAY;
    UI_Update();
    EXPECT_FALSE(UI_IsMenuOpen());

    host.UnplugPad(0);
    INPUT_Rescan();
    EXPECT_FALSE(INPUT_IsPadConnected(0));
    EXPECT_TRUE(INPUT_IsPadConnected(1));
    for (int32_t frame = 0; frame < 3; ++frame) UI_Update();
    EXPECT_EQ(UI_GetTopScreenId(), kUIScreenPadLost);
    EXPECT_EQ(UI_GetStackDepth(), 1) << "pushed once";

    host.PlugPad(0);
    INPUT_Rescan();
    UI_Update();
    EXPECT_FALSE(UI_IsMenuOpen());

    // Outside play with no menu open, or with the check suppressed, nothing.
    host.UnplugPad(0);
    INPUT_Rescan();
    g_mainLoop.state = MAINSTATE_FRONT_END;
    UI_Update();
    EXPECT_FALSE(UI_IsMenuOpen());
    g_mainLoop.state = MAINSTATE_PLAY;
    EXPECT_FALSE(UI_SetPadCheckSuppressed(true));
    UI_Update();
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_TRUE(UI_SetPadCheckSuppressed(false));
    // A screen that ignores the loss keeps its place.
    screens.SetFlags(40, kScreenIgnoresPadLoss);
    ASSERT_TRUE(UI_PushScreen(40, 0));
    UI_Update();
    EXPECT_EQ(UI_GetTopScreenId(), 40);
    UI_PopAllScreens();

    INPUT_Shutdown();
    INPUT_SetHostInput(nullptr);
    testing::internal::GetCapturedStderr();
}

TEST_F(ScreensTest, TextSlotsOutsideTheRangeChangeNothing) {
    const char* text = "kept";
    for (int32_t slot : {32, -1, 1000}) {
        EXPECT_EQ(UI_SetTextSlot(slot, text), slot);
        EXPECT_EQ(UI_GetTextSlotText(slot), nullptr);
    }
    for (int32_t slot = 0; slot < kUITextSlotCount; ++slot) EXPECT_EQ(UI_GetTextSlotText(slot), nullptr) << slot;
    UI_SetTextSlot(31, text);
    EXPECT_STREQ(UI_GetTextSlot(31), "kept");
    // A slot holding a float is never read as text.
    static const float value = 2.0f;
    UI_SetTextSlotValue(31, &value);
    EXPECT_EQ(UI_GetTextSlotText(31), nullptr);
    EXPECT_STREQ(UI_GetTextSlot(31), "");
}

int32_t s_answered;
void Answer(int32_t value) {
    s_answered = value;
    UI_PopScreen();
}

TEST_F(ScreensTest, NestedMessageScreensRestoreTheQuestionSlots) {
    const char* outer[4] = {"a", "b", "c", "d"};
    for (int32_t i = 0; i < 4; ++i) UI_SetTextSlot(18 + i, outer[i]);
    ASSERT_TRUE(UI_ShowQuestion("first?", "second", Answer, 1, Answer, 2, nullptr, 0, 0));
    EXPECT_STREQ(UI_GetTextSlot(18), "first?");
    EXPECT_STREQ(UI_GetTextSlot(19), "second");
    ASSERT_TRUE(UI_ShowQuestion("inner?", "x", Answer, 3, Answer, 4, nullptr, 0, 1));
    EXPECT_TRUE(screens.FindScreen(kUIScreenQuestion)->Has(kScreenSeeThrough));
    UI_MessageSecondButton();
    EXPECT_EQ(s_answered, 4);
    EXPECT_STREQ(UI_GetTextSlot(18), "first?");
    EXPECT_STREQ(UI_GetTextSlot(19), "second");
    UI_MessageFirstButton();
    EXPECT_EQ(s_answered, 1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(UI_GetTextSlot(18 + i), outer[i]) << 18 + i;
    EXPECT_EQ(UI_GetMessageRecordCount(), 0);
    EXPECT_FALSE(UI_IsMenuOpen());

    // A box without a callback still closes on its button.
    ASSERT_TRUE(UI_ShowMessageBox("alone", nullptr, 0, 0));
    EXPECT_STREQ(UI_GetTextSlot(kUIMessageTextSlot), "alone");
    UI_MessageFirstButton();
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_EQ(UI_GetMessageRecordCount(), 0);

    // A question that cannot open gives its record back.
    screens.Refuse(kUIScreenQuestion);
    EXPECT_FALSE(UI_ShowQuestion("no", nullptr, Answer, 1, Answer, 2, nullptr, 0, 0));
    EXPECT_EQ(UI_GetMessageRecordCount(), 0);
}

TEST_F(ScreensTest, TheWorldShowsWithACurrentUnitAndNoScreenHidingIt) {
    static StreamUnitData data;
    EXPECT_FALSE(UI_WantsWorldView());
    g_streamUnits[0].unitId = 4;
    g_streamUnits[0].state = UNITSTATE_LOADED;
    g_streamUnits[0].data = &data;
    g_gameTracker.currentUnitId = 4;
    EXPECT_TRUE(UI_WantsWorldView());
    screens.SetFlags(300, kScreenHidesWorld);
    screens.SetFlags(301, kScreenSeeThrough);
    UI_PushScreen(300, 0);
    EXPECT_FALSE(UI_WantsWorldView());
    // A see-through screen above still lets the one below hide the world.
    UI_PushScreen(301, 0);
    EXPECT_FALSE(UI_WantsWorldView());
    UI_PopAllScreens();
    UI_PushScreen(302, 0);
    EXPECT_TRUE(UI_WantsWorldView());
}

TEST_F(ScreensTest, PoppingAllClosesTheBackground) {
    UI_SetBackgroundScreen(21);
    EXPECT_EQ(UI_GetBackgroundScreenId(), 21);
    UI_PushScreen(1, 0);
    UI_PopAllScreens();
    EXPECT_EQ(UI_GetBackgroundScreenId(), 0);
    EXPECT_FALSE(UI_IsMenuOpen());
    // An id no screen has leaves none and pushes no mark.
    screens.Refuse(22);
    const int32_t marks = UI_GetScreenArena()->top;
    UI_SetBackgroundScreen(22);
    EXPECT_EQ(UI_GetBackgroundScreenId(), 0);
    EXPECT_EQ(UI_GetScreenArena()->top, marks);
}

}  // namespace

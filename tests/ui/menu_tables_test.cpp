// The numbered callback tables: the rows built so far, the empty rows, the
// specials as the UI update runs them, and the conditions' arguments.
#include <gtest/gtest.h>

#include <vector>

#include "core/fade_channels.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "ui/menus/menu_tables.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"

namespace {

class MenuTablesTest : public testing::Test {
protected:
    void SetUp() override {
        UI_Init();
        MENU_ResetSpecials();
        m_state = g_mainLoop.state;
        m_flags = g_gameTracker.gameFlags;
        g_mainLoop.state = MAINSTATE_PLAY;
    }
    void TearDown() override {
        UI_Init();
        MENU_ResetSpecials();
        g_mainLoop.state = m_state;
        g_gameTracker.gameFlags = m_flags;
        for (auto& channel : g_gameTracker.fadeChannels) channel = FadeChannel{};
    }
    static int32_t Call(int32_t row, int32_t parameter, int32_t code) {
        return MENU_GetActionCallback(row)(nullptr, nullptr, parameter, nullptr, code);
    }
    static int32_t Depth() {
        int32_t depth = 0;
        while (UI_IsMenuOpen()) UI_PopScreen(), ++depth;
        return depth;
    }
    int32_t m_state = 0;
    uint32_t m_flags = 0;
    uitest::PlainScreens m_screens;
};

TEST_F(MenuTablesTest, PopRowBacksOutParameterPlusOneScreens) {
    struct Case {
        int32_t parameter, code, result, left;
    } cases[] = {
        {0, 5, 1, 3}, {1, 7, 1, 2}, {2, 5, 1, 1}, {5, 5, 1, 0}, {-1, 5, 1, 4}, {-7, 7, 1, 4},
        {0, 4, 0, 4},  // only accept and back
        {0, 6, 0, 4},
    };
    for (const Case& c : cases) {
        UI_Init();
        for (int32_t id : {100, 101, 102, 103}) ASSERT_TRUE(UI_PushScreen(id, 0));
        EXPECT_EQ(Call(3, c.parameter, c.code), c.result) << c.parameter << " " << c.code;
        EXPECT_EQ(Depth(), c.left) << c.parameter << " " << c.code;
    }
}

TEST_F(MenuTablesTest, PushRowOpensTheNamedScreenOnAcceptOnly) {
    EXPECT_EQ(Call(5, 4017, 7), 0);
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_EQ(Call(5, 4017, 5), 5);
    EXPECT_EQ(UI_GetTopScreenId(), 4017);
}

TEST_F(MenuTablesTest, QuitAndStartLoadingSetTheMainState) {
    EXPECT_EQ(Call(12, 0, 7), 0);
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_PLAY);
    EXPECT_EQ(Call(12, 0, 5), 0);  // handled, yet the row answers 0
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_QUIT);

    g_mainLoop.state = MAINSTATE_FRONT_END;
    g_gameTracker.gameFlags = 0;
    ASSERT_TRUE(UI_PushScreen(1001, 0));
    ASSERT_TRUE(UI_PushScreen(1023, 0));
    EXPECT_EQ(Call(19, 0, 2), 0);
    EXPECT_TRUE(UI_IsMenuOpen());
    EXPECT_EQ(Call(19, 0, 5), 5);
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_LOAD_LEVEL);
    EXPECT_EQ(g_gameTracker.gameFlags, 0x20000000u);
}

TEST_F(MenuTablesTest, EmptyRowsAndNumbersOutsideDoNothing) {
    for (int32_t row : {0, 1, 13, 27, 48, 60, 84, 96, 97, -1, 1000}) {
        for (int32_t code = 0; code <= 10; ++code) {
            EXPECT_EQ(Call(row, 4017, code), 0) << row;
        }
    }
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_PLAY);
}

TEST_F(MenuTablesTest, SpecialSlotsThatAreEmpty) {
    for (int32_t slot : {0, 9, 15, 21, 23, 24, -1}) EXPECT_EQ(MENU_GetSpecialCallback(slot), nullptr) << slot;
    for (int32_t slot : {1, 2, 3, 4, 5, 6, 7, 8, 22}) EXPECT_NE(MENU_GetSpecialCallback(slot), nullptr) << slot;
}

// A special stays installed until it answers done; installing the same one
// again does not restart it.
TEST_F(MenuTablesTest, SpecialsRunEachUpdateUntilDone) {
    g_gameTracker.fadeChannels[FADE_LEVEL] = FadeChannel{40.0f, 100.0f, 0.0f};
    UI_SetPendingCallback(MENU_GetSpecialCallback(22), 0);
    UI_SetPendingCallback(MENU_GetSpecialCallback(2), 0);  // the later one replaces it
    for (int frame = 0; frame < 3; ++frame) {
        UI_Update();
        EXPECT_NE(UI_GetPendingCallback(), nullptr);
        UI_SetPendingCallback(MENU_GetSpecialCallback(2), 0);
    }
    EXPECT_FALSE(UI_IsMenuOpen());  // special 22 never ran
    g_gameTracker.fadeChannels[FADE_LEVEL].current = 100.0f;
    UI_Update();
    EXPECT_EQ(UI_GetPendingCallback(), nullptr);

    UI_SetPendingCallback(MENU_GetSpecialCallback(22), 0);
    UI_Update();
    EXPECT_EQ(UI_GetTopScreenId(), 4700);
    EXPECT_EQ(UI_GetPendingCallback(), nullptr);
}

// The character switch: fade out, switch, fade in, over frames; done at
// once when the character is already the requested one or in the front end.
TEST_F(MenuTablesTest, CharacterSwitchRunsItsFourSteps) {
    const MenuSpecial special = MENU_GetSpecialCallback(4);
    GameTracker& tracker = g_gameTracker;
    const GameTracker saved = tracker;
    tracker.playerObjectId = 7;
    tracker.characterSwitchId = 7;
    EXPECT_EQ(special(0), 1);

    tracker.characterSwitchId = 9;
    tracker.playerCharacterId = 7;
    FadeChannel& fade = tracker.fadeChannels[FADE_LEVEL];
    fade = FadeChannel{};
    EXPECT_EQ(special(0), 0);  // step 0: the fade starts
    EXPECT_EQ(fade.target, 100.0f);
    EXPECT_EQ(special(0), 0);  // step 1 waits for it
    EXPECT_EQ(tracker.playerCharacterId, 7);
    fade.current = 100.0f;
    EXPECT_EQ(special(0), 0);  // reached: on to step 2
    EXPECT_EQ(tracker.playerCharacterId, 7);
    EXPECT_EQ(special(0), 0);  // step 2 switches and fades back
    EXPECT_EQ(tracker.playerCharacterId, 9);
    EXPECT_EQ(fade.target, 0.0f);
    EXPECT_EQ(special(0), 0);  // step 3 waits for the fade to clear
    fade.current = 0.0f;
    EXPECT_EQ(special(0), 1);

    g_mainLoop.state = MAINSTATE_FRONT_END;
    tracker.characterSwitchId = 11;
    EXPECT_EQ(special(0), 1);
    EXPECT_EQ(tracker.playerCharacterId, 9);
    tracker = saved;
}

// The cinematic name action 15 keeps: 31 characters fit, 32 clear it; the
// jump special hands it to the tracker.
TEST_F(MenuTablesTest, CinematicJumpTakesTheKeptName) {
    MENU_SetPendingCinematic("0123456789012345678901234567890");
    EXPECT_STREQ(MENU_GetPendingCinematic(), "0123456789012345678901234567890");
    MENU_SetPendingCinematic("01234567890123456789012345678901");
    EXPECT_STREQ(MENU_GetPendingCinematic(), "");
    MENU_SetPendingCinematic("eg1_intro");
    const GameTracker saved = g_gameTracker;
    ASSERT_TRUE(UI_PushScreen(1, 0));
    EXPECT_EQ(MENU_GetSpecialCallback(7)(3), 1);
    EXPECT_STREQ(g_gameTracker.cineName, "eg1_intro");
    EXPECT_EQ(g_gameTracker.cineJump, 1);
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_JUMP_TO_CINE);
    EXPECT_FALSE(UI_IsMenuOpen());
    g_gameTracker = saved;
}

int32_t s_argument;
uint32_t RecordArgument(int32_t argument) {
    s_argument = argument;
    return 0x100;  // only the low byte counts: false
}

// Which of an item's arguments a condition receives, and the invert flag.
TEST_F(MenuTablesTest, ConditionsTakeTheArgumentTheirNumberChooses) {
    const MenuConditionArgs args{1000, 11, 22, 33};
    struct Case {
        int32_t condition, expected;
    } cases[] = {{37, 11}, {39, 11}, {109, 11}, {114, 11}, {50, 22}, {51, 33},
                 {36, 1000}, {40, 1000}, {108, 1000}, {115, 1000}, {1, 1000}};
    for (const Case& c : cases) {
        MENU_OverrideCondition(c.condition, RecordArgument);
        s_argument = -1;
        EXPECT_FALSE(MENU_TestCondition(c.condition, args, false)) << c.condition;
        EXPECT_TRUE(MENU_TestCondition(c.condition, args, true)) << c.condition;
        EXPECT_EQ(s_argument, c.expected) << c.condition;
        MENU_OverrideCondition(c.condition, nullptr);
    }
    // No condition, and numbers outside the table, are never true.
    for (int32_t n : {0, 119, -3}) {
        EXPECT_FALSE(MENU_TestCondition(n, args, false)) << n;
        EXPECT_FALSE(MENU_TestCondition(n, args, true)) << n;
    }
    g_mainLoop.state = MAINSTATE_FRONT_END;
    EXPECT_TRUE(MENU_TestCondition(20, args, false));
    g_mainLoop.state = MAINSTATE_PLAY;
    EXPECT_FALSE(MENU_TestCondition(20, args, false));
}

// The empty rows of the filler tables, and numbers outside them, fill
// nothing (they never touch the list) and succeed.
TEST_F(MenuTablesTest, EmptyListFillersFillNothingAndSucceed) {
    for (int32_t n : {0, 2, 3, 6, 7, 8, 13, 14, -1, kMenuListFillerCount})
        EXPECT_TRUE(MENU_GetListFiller(n)(nullptr, nullptr)) << n;
    for (int32_t n : {0, -1, kMenuTextFillerCount}) EXPECT_TRUE(MENU_GetTextFiller(n)(nullptr)) << n;
}

}  // namespace

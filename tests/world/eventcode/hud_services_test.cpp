// Level code's heads-up texts, menus, screens and input, directly and
// through the services table from a level-code module.
#include <gtest/gtest.h>

#include <array>

#include <string>

#include "audio/stream/multiplex_stream.h"
#include "cine/cinematics.h"
#include "core/fade_channels.h"
#include "core/game_variables.h"
#include "core/loop/game_frame.h"
#include "platform/pc/controllers.h"
#include "player/player_input.h"
#include "tests/player/player_machine_stub.h"
#include "tests/audio/stream/stream_test_kit.h"
#include "tests/platform/pc/pad_fixture.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/progress/general_data_fixture.h"
#include "tests/ui/hud/fade_group_fixture.h"
#include "ui/debug/debug_menu_items.h"
#include "ui/hud/hud.h"
#include "ui/hud/hud_text.h"
#include "ui/localization.h"
#include "ui/menus/menu_tables.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "world/eventcode/hud_services.h"
#include "world/eventcode/input_services.h"
#include "world/eventcode/menu_services.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"

namespace {

using slotcall::InGameMemory;

using slotcall::NotedCalls;
using slotcall::Path;
using slotcall::SlotCaller;

// Calls services as call(slot, function, arguments) and runs every test twice, natively and from a
// module, so that slot number and function have to agree. Most effects are read back from shared
// state: the current text, the fade group timers, the top screen, the saved controller depth and
// the play state. That state outlives a test, so the fixtures put it back before and after. The
// menu tests build on the fixture for texts, while the input tests use a pad fixture in which a
// key change takes effect at the next Frame().
class HudServicesTest : public testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        call = SlotCaller(GetParam());
        SAVE_InitSavedMemory();
        g_hudText = HudText{};
        g_hud = Hud{};
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        // Every panel group with a second of fade-in, ten of hold and one of
        // fade-out.
        s_groups.Install({FadeGroupFixture::Group(3, 1, 10, 11), FadeGroupFixture::Group(4, 1, 10, 11),
                          FadeGroupFixture::Group(5, 1, 10, 11), FadeGroupFixture::Group(7, 1, 10, 11),
                          FadeGroupFixture::Group(8, 1, 10, 11), FadeGroupFixture::Group(22, 1, 10, 11),
                          FadeGroupFixture::Group(23, 1, 10, 11)});
        // Scheme 0 selects the first of the four text ids, which is what tests that do not set the
        // variable expect: 40, 41, 42, 43 shows 40.
        GAMEVAR_Set(GV_CONTROL_SCHEME, 0.0f, false);
        UI_PopAllScreens();
        PAD_ClearAll();
    }
    void TearDown() override {
        // Streams are stopped first, while the cinematic state may still refer to one of them.
        EVENT_StopAllSoundStreams();
        g_cineStreamState = CineStreamState{};
        g_hudText = HudText{};
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        // A test that leaves early through an ASSERT would otherwise hand its general data to the
        // next one.
        g_generalGameData = nullptr;
        GAMEVAR_Set(GV_CONTROL_SCHEME, 0.0f, false);
        UI_PopAllScreens();
        PAD_ClearAll();
    }

    // The groups whose fade-in was just started.
    static std::vector<int32_t> Started() {
        std::vector<int32_t> ids;
        for (int32_t n = 0; n < s_groups.count; ++n)
            if (s_groups.groups[n].timer == 0.0f) ids.push_back(s_groups.groups[n].id);
        return ids;
    }
    // The groups whose fade-out has begun: timer at the hold end (300).
    static std::vector<int32_t> FadingOut() {
        std::vector<int32_t> ids;
        for (int32_t n = 0; n < s_groups.count; ++n)
            if (s_groups.groups[n].timer == 300.0f) ids.push_back(s_groups.groups[n].id);
        return ids;
    }

    // A placeholder until SetUp puts in the path of the running parameter.
    SlotCaller call{Path::Native};
    uitest::PlainScreens screens;
    // Static because Started and FadingOut are static and read it. SetUp installs the groups anew
    // for each test.
    static FadeGroupFixture s_groups;
};

FadeGroupFixture HudServicesTest::s_groups;

INSTANTIATE_TEST_SUITE_P(Paths, HudServicesTest, testing::Values(Path::Native, Path::Module), slotcall::PathName);

// Game variable 19 chooses which of the four text ids a service uses.
TEST_P(HudServicesTest, ThePromptSetChoosesTheText) {
    const struct {
        float set;
        int32_t shown;
    } cases[] = {{0.0f, 10}, {1.0f, 11}, {2.0f, 12}, {3.0f, 13}, {7.0f, 10}, {1.5f, 10}, {-1.0f, 10}};
    for (const auto& c : cases) {
        GAMEVAR_Set(GV_CONTROL_SCHEME, c.set, false);
        call(45, EVENT_ShowHint, 10, 11, 12, 13);
        EXPECT_EQ(g_hudText.textId, c.shown) << c.set;
        EXPECT_EQ(EVENT_GetHudText(), c.shown);
        // The query picks its id through the same variable. With set 2 it compares 12 with the
        // current text, so the caller passes the same four ids it showed.
        EXPECT_TRUE(call(55, EVENT_IsHudTextShown, 10, 11, 12, 13));
        EXPECT_FALSE(call(55, EVENT_IsHudTextShown, 20, 21, 22, 23));
        EXPECT_STREQ(UI_GetTextSlot(22), LOCALS_GetText(c.shown));
    }
}

TEST_P(HudServicesTest, EachKindShowsInItsFadeGroup) {
    // The modal hint for an action takes a pointer to its four ids, so they have to lie in memory
    // that level code may use.
    const int32_t* ids = InGameMemory(std::array<int32_t, 4>{40, 41, 42, 43})->data();
    struct Case {
        const char* what;
        std::function<void()> show;
        int32_t kind;
        int32_t group;
        int32_t depth;  // of the saved controller states
        // Kinds 3 and 5 are given no control and end up with 19, kind 4 stores the 77 passed to
        // it, and the plain hints leave the 0 of a fresh HudText.
        int32_t dismissControl;
    };
    const Case cases[] = {
        {"hint", [&] { call(45, EVENT_ShowHint, 40, 41, 42, 43); }, 1, 7, 0, 0},
        {"kind 2", [&] { call(255, EVENT_ShowHintKind2, 40, 41, 42, 43); }, 2, 7, 0, 0},
        {"kind 6", [&] { call(444, EVENT_ShowHintKind6, 40, 41, 42, 43); }, 6, 22, 0, 0},
        {"kind 7", [&] { call(445, EVENT_ShowHintKind7, 40, 41, 42, 43); }, 7, 23, 0, 0},
        {"modal", [&] { call(189, EVENT_ShowModalHint, 40, 41, 42, 43); }, 3, 8, 1, 19},
        {"modal for an action", [&] { call(190, EVENT_ShowModalHintForAction, ids, 77); }, 4, 8, 1, 77},
        {"modal choice", [&] { call(191, EVENT_ShowModalHintChoice, 40, 41, 42, 43); }, 5, 8, 1, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A modal case leaves one saved controller state and play on hold. Without these resets
        // the next case would start from its depth, and Started() would still report its group.
        PAD_ClearAll();
        g_hudText = HudText{};
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        HUD_InitFadeGroups();
        c.show();
        EXPECT_EQ(g_hudText.kind, c.kind);
        EXPECT_EQ(g_hudText.textId, 40);
        EXPECT_EQ(Started(), std::vector<int32_t>{c.group});
        EXPECT_EQ(PAD_GetSaveDepth(), c.depth);
        EXPECT_EQ(g_hudText.dismissControl, c.dismissControl);
        // A modal prompt holds play.
        EXPECT_EQ(g_gameTracker.playState, c.depth ? 1 : PLAYSTATE_RUNNING);
    }
    // The last case was modal, so play and the controllers are freed before the next hint.
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    PAD_ClearAll();
    call(445, EVENT_ShowHintKind7, 40, 41, 42, 43);
    EXPECT_EQ(g_hudText.objectiveId, 40);  // kind 7 is remembered
    EXPECT_STREQ(UI_GetTextSlot(28), LOCALS_GetText(40));
    // Ids outside level code's memory show nothing.
    g_hudText = HudText{};
    // Resets the timers, so that an empty Started() afterwards shows that the refused call began
    // no fade.
    HUD_InitFadeGroups();
    call(190, EVENT_ShowModalHintForAction, static_cast<const int32_t*>(nullptr), 77);
    EXPECT_EQ(g_hudText.textId, 0);
    EXPECT_TRUE(Started().empty());
}

// Modal texts of kinds 3 and 5 wait while a cinematic stream is ready or the
// saved game's flag says so; kind 4 does not.
TEST_P(HudServicesTest, ModalTextsAreHeldBackDuringCinematics) {
    // All four ids are equal, so the control scheme has no say in this test.
    const int32_t* ids = InGameMemory(std::array<int32_t, 4>{50, 50, 50, 50})->data();
    audiotest::StreamFilesScope files;
    files.AddCin("intro", audiotest::CinematicStream());
    const int32_t id = EVENT_CreateStream(InGameMemory("intro"), 0, SOUNDSTREAM_CINE);
    g_cineStreamState.streamId = id;
    files.WaitAll();  // the channel has its data: ready
    call(189, EVENT_ShowModalHint, 50, 50, 50, 50);
    call(191, EVENT_ShowModalHintChoice, 50, 50, 50, 50);
    EXPECT_EQ(g_hudText.textId, 0);
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_RUNNING);
    // Shown while the same stream is still ready, which sets kind 4 apart from the two calls just
    // held back.
    call(190, EVENT_ShowModalHintForAction, ids, 3);
    EXPECT_EQ(g_hudText.textId, 50);
    g_hudText.Clear();
    // Clearing a text need not reset its id, so a fresh HudText is needed for the next check
    // against 0 to mean anything.
    g_hudText = HudText{};
    EVENT_DestroySoundStream(id);  // no channel ready
    // With the stream gone, the saved flag is the one thing left that can hold the text back.
    g_savedMemoryLive[kSaveStateFlags] |= SAVEHDR_NO_OBJECTIVES;
    call(189, EVENT_ShowModalHint, 50, 50, 50, 50);
    EXPECT_EQ(g_hudText.textId, 0);
    g_savedMemoryLive[kSaveStateFlags] &= uint8_t(~SAVEHDR_NO_OBJECTIVES);
    // The same call now shows its text, which proves that the flag was what blocked it.
    call(189, EVENT_ShowModalHint, 50, 50, 50, 50);
    EXPECT_EQ(g_hudText.textId, 50);
    g_hudText.Clear();
}

TEST_P(HudServicesTest, ClearingATextByWhatIsOnShow) {
    // Kind 7 makes 70 both the current and the remembered text. The hint after it replaces just
    // the current one, so textId is 60 and objectiveId 70, in groups 7 and 23.
    call(445, EVENT_ShowHintKind7, 70, 70, 70, 70);
    call(45, EVENT_ShowHint, 60, 60, 60, 60);
    // Neither current nor remembered: nothing at all.
    call(46, EVENT_ClearHudText, 99, 99, 99, 99);
    EXPECT_TRUE(FadingOut().empty());
    EXPECT_EQ(g_hudText.textId, 60);
    EXPECT_EQ(g_hudText.objectiveId, 70);
    // The remembered objective: only its panel fades.
    call(46, EVENT_ClearHudText, 70, 70, 70, 70);
    EXPECT_EQ(FadingOut(), std::vector<int32_t>{23});
    EXPECT_EQ(g_hudText.clearSelector, 0);
    EXPECT_TRUE(call(55, EVENT_IsHudTextShown, 60, 60, 60, 60));
    // The current text: the hint panels fade (group 22 was never up, so
    // only 7 moves). The text stays the current one until another is shown.
    call(46, EVENT_ClearHudText, 60, 60, 60, 60);
    EXPECT_EQ(FadingOut(), (std::vector<int32_t>{7, 23}));
    EXPECT_EQ(g_hudText.clearSelector, 0);
    EXPECT_TRUE(call(55, EVENT_IsHudTextShown, 60, 60, 60, 60));
    // A modal text hides the hint panels at once; when it ends play goes
    // on, the controllers come back and its panel fades.
    call(189, EVENT_ShowModalHint, 80, 80, 80, 80);
    // Group 7 is no longer at the hold end because the modal text hid it outright, while 23 goes
    // on fading.
    EXPECT_EQ(FadingOut(), std::vector<int32_t>{23});
    ASSERT_EQ(PAD_GetSaveDepth(), 1);
    // Stands in for the player's answer to the prompt.
    g_hudText.dismissResult = 2;
    EXPECT_EQ(call(192, EVENT_GetModalHintResult, 80, 80, 80, 80), 2);
    // A result belongs to the text on show; asking about another id gives 0.
    EXPECT_EQ(call(192, EVENT_GetModalHintResult, 81, 81, 81, 81), 0);
    call(46, EVENT_ClearHudText, 80, 80, 80, 80);
    // Group 8, the modal panel, has joined 23, which was already fading.
    EXPECT_EQ(FadingOut(), (std::vector<int32_t>{8, 23}));
    EXPECT_EQ(g_gameTracker.playState, PLAYSTATE_RUNNING);
    EXPECT_EQ(g_gameTracker.gameFlags2 & 0x1000u, 0u);
    EXPECT_EQ(PAD_GetSaveDepth(), 0);
}

TEST_P(HudServicesTest, FadeGroupsBitsAndTheViewOverlay) {
    call(385, EVENT_ShowFadeGroup, 3);
    EXPECT_EQ(Started(), std::vector<int32_t>{3});
    call(385, EVENT_ShowFadeGroup, 4);
    call(386, EVENT_FadeOutFadeGroup, 4);
    EXPECT_EQ(FadingOut(), std::vector<int32_t>{4});
    HUD_TriggerFadeGroup(5);
    HudFadeGroup* five = s_groups.Find(5);
    // One update gets the group under way, so the hide that follows acts on a running fade.
    HUD_UpdateFadeGroup(five);
    call(441, EVENT_HideFadeGroup, 5);
    EXPECT_TRUE(HUD_IsFadeGroupHidden(5));
    // Hiding skips the fade-out and goes to the very end, 330, where fading out would have stopped
    // at 300.
    EXPECT_EQ(five->timer, 330.0f);  // finished
    g_hud.Open();
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud));
    call(378, EVENT_SetViewOverlay, 1);
    // The view overlay takes the place of the main one, so exactly one of the two is open after
    // each switch.
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud1));
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud));
    call(378, EVENT_SetViewOverlay, 0);
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud1));
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud));
    g_hud.Close();
    for (int32_t n : {0, 31, 32, -1, 5}) call(265, EVENT_SetHudBit, n);
    // Bits 0, 5 and 31 give 0x1 + 0x20 + 0x80000000. 32 and -1 lie outside the word and change
    // nothing; as shift counts they would be undefined in C++.
    EXPECT_EQ(g_hud.flags, 0x80000021u);
    for (int32_t n : {0, 40}) call(266, EVENT_ClearHudBit, n);
    EXPECT_EQ(g_hud.flags, 0x80000020u);
}

// The boss overlay: on opens overlay 5002 and shows group 15, off closes
// it; the direct form opens it without the group.
TEST_P(HudServicesTest, TheBossOverlay) {
    // Replaces the fixture's groups with group 15 alone.
    s_groups.Install({FadeGroupFixture::Group(15, 1, 10, 11)});
    g_hud.Open();
    call(408, UI_SetOverlay5002, 1);
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud2));
    EXPECT_TRUE(s_groups.Started(15));
    call(408, UI_SetOverlay5002, 0);
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud2));
    // Clears the start left by the first form; otherwise the check that the direct form leaves
    // group 15 alone would fail.
    HUD_InitFadeGroups();
    call(409, UI_OpenOverlay5002Direct, 1);
    EXPECT_TRUE(UI_IsOverlayOpen(kUIOverlayHud2));
    EXPECT_FALSE(s_groups.Started(15));
    call(409, UI_OpenOverlay5002Direct, 0);
    EXPECT_FALSE(UI_IsOverlayOpen(kUIOverlayHud2));
    g_hud.Close();
}

// --- Menus and screens ------------------------------------------------------------

class MenuServicesTest : public HudServicesTest {
protected:
    void SetUp() override {
        HudServicesTest::SetUp();
        GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, false);
        // Each statistic holds its own variable number, so a copied value tells which variable it
        // came from. Level 3 in block B, for example, holds GV_LEVEL_STATS_B + 3.
        for (int32_t k = 0; k < 15; ++k)
            for (int32_t block : {GV_LEVEL_STATS_A, GV_LEVEL_STATS_B, GV_LEVEL_STATS_C, GV_LEVEL_STATS_D})
                GAMEVAR_Set(block + k, float(block + k), false);
    }
    void TearDown() override {
        // Removes the override that a test may have set for condition 21. The base teardown comes
        // last, in reverse order of SetUp.
        MENU_OverrideCondition(21, nullptr);
        GAMEVAR_Set(GV_STATISTICS_LEVEL, 0.0f, false);
        HudServicesTest::TearDown();
    }
    // Both the record and the name it points to are placed in level-code memory, since the service
    // follows both pointers. A null name gives a record without a name, which is not the same case
    // as a null record.
    void Open(const char* name) {
        const MenuNameRecord& record = *InGameMemory(MenuNameRecord{InGameMemory(name)});
        call(247, EVENT_OpenMenuByName, &record);
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, MenuServicesTest, testing::Values(Path::Native, Path::Module), slotcall::PathName);

TEST_P(MenuServicesTest, MenusByName) {
    // The mixed capitals are deliberate inputs: COMPUTER and LevelLoadComplete have to match
    // whatever their case.
    const struct {
        const char* name;
        int32_t screen;
    } cases[] = {
        {"unlocks", 1040},
        {"COMPUTER", 1041},
        {"costume", 3001},
        {"pianomusicmenu", 3004},
        {"quitmansion", 46},
        {"backtrackmenu", 48},
        {"relic01peru", 3010},
        {"relic02peruB", 3011},
        {"relic03greece", 3012},
        {"relic04greeceB", 3013},
        {"relic05egypt", 3014},
        {"relic06egyptB", 3015},
        {"relic07atlantis", 3016},
        {"relic08atlantisB", 3017},
        {"levelcomplete", 50},
        {"LevelLoadComplete", 63},
        {"demo2", 21},
    };
    for (const auto& c : cases) {
        // Empties the stack, so a name that opens nothing cannot pass on the screen left by the
        // row before.
        UI_PopAllScreens();
        Open(c.name);
        EXPECT_EQ(UI_GetTopScreenId(), c.screen) << c.name;
    }
    UI_PopAllScreens();
    // "unlock" is "unlocks" cut short, so a partial match must not open a menu.
    for (const char* nothing : {"relic09", "", "unlock"}) Open(nothing);
    Open(nullptr);
    call(247, EVENT_OpenMenuByName, static_cast<const MenuNameRecord*>(nullptr));
    EXPECT_FALSE(UI_IsMenuOpen());
}

TEST_P(MenuServicesTest, TheDemoMenuClearsTheCinematicFades) {
    // Both channels start with target 100, so the zeros below can come from nothing but the menu.
    GAMELOOP_SetFadeChannel(FADE_CINE_LETTERBOX, 100, 0);
    GAMELOOP_SetFadeChannel(FADE_BLACK, 100, 0);
    Open("demo");
    EXPECT_EQ(g_gameTracker.fadeChannels[FADE_CINE_LETTERBOX].target, 0.0f);
    EXPECT_EQ(g_gameTracker.fadeChannels[FADE_BLACK].target, 0.0f);
    EXPECT_EQ(UI_GetTopScreenId(), 21);
    GAMELOOP_ClearFadeChannels();
}

// The level-complete screen completes the level (and the game after the
// last level, or the chapter in the hub's first level) and shows the level's
// statistics; the level from the data is bounded to the 15 levels.
TEST_P(MenuServicesTest, LevelCompleteCompletesAndShowsTheStatistics) {
    struct Case {
        const char* what;
        float level;
        bool hub;
        // The calls in their expected order, with the snapshot last so that it follows every
        // completion.
        std::vector<std::string> completions;
        int32_t shown;  // the level whose statistics show
    };
    const std::string level = "SAVE_CompleteLevel", chapter = "SAVE_CompleteChapter", game = "SAVE_CompleteGame",
                      snapshot = "SAVE_SnapshotGameState";
    // A level outside 0 to 14 shows the statistics of level 0, not of the nearest level: 1.0e9
    // does not become 14. Level 0 completes the chapter just when condition 21 says hub, and there
    // the level is completed twice.
    const Case cases[] = {
        {"a level", 3.0f, false, {level, snapshot}, 3},
        {"the last level", 14.0f, false, {level, game, chapter, snapshot}, 14},
        {"the hub's first level", 0.0f, true, {level, level, chapter, snapshot}, 0},
        {"the first level outside the hub", 0.0f, false, {level, snapshot}, 0},
        {"a level beyond the table", 1.0e9f, false, {level, snapshot}, 0},
        {"a negative level", -3.0f, false, {level, snapshot}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GAMEVAR_Set(GV_STATISTICS_LEVEL, c.level, false);
        // The unary plus turns each lambda into a plain function pointer, which gives both arms of
        // the conditional the same type.
        MENU_OverrideCondition(
            21, c.hub ? +[](int32_t) -> uint32_t { return 1; } : +[](int32_t) -> uint32_t { return 0; });
        // Made anew for each row and before the menu opens, so it holds the calls of this row
        // alone.
        NotedCalls noted;
        Open("LevelComplete");
        EXPECT_EQ(noted.Of({"SAVE_Complete", "SAVE_Snapshot"}), c.completions);
        EXPECT_EQ(GAMEVAR_Get(GV_END_SCREEN_STATS), float(GV_LEVEL_STATS_A + c.shown));
        // The end screen's order is A, C, B, D: its second value comes from block C and its third
        // from block B.
        EXPECT_EQ(GAMEVAR_Get(GV_END_SCREEN_STATS + 1), float(GV_LEVEL_STATS_C + c.shown));
        EXPECT_EQ(GAMEVAR_Get(GV_END_SCREEN_STATS + 2), float(GV_LEVEL_STATS_B + c.shown));
        EXPECT_EQ(GAMEVAR_Get(GV_END_SCREEN_STATS + 3), float(GV_LEVEL_STATS_D + c.shown));
        EXPECT_EQ(UI_GetTopScreenId(), 50);
    }
    NotedCalls noted;
    // The level variable still holds -3 and the hub override still answers 0 from the last row, so
    // a plain level completion is expected.
    Open("levelloadcomplete");
    EXPECT_EQ(noted.Of({"SAVE_Complete", "SAVE_Snapshot"}), (std::vector<std::string>{level, snapshot}));
}

TEST_P(MenuServicesTest, TheQuitMessageEndsPlayIntoTheFrontEnd) {
    call(219, EVENT_ShowQuitMessage, 12);
    EXPECT_EQ(UI_GetTopScreenId(), kUIScreenMessageBox);
    EXPECT_STREQ(UI_GetTextSlot(kUIMessageTextSlot), LOCALS_GetText(12));
    // Showing the message requests nothing by itself; the exit waits for the button.
    EXPECT_EQ(g_gameTracker.exitRequest, EXIT_NONE);
    UI_MessageFirstButton();  // confirmed
    EXPECT_FALSE(UI_IsMenuOpen());
    EXPECT_EQ(g_gameTracker.exitRequest, EXIT_TO_FRONT_END);
    // The fixture does not reset these fields, so the test puts them back itself, or later tests
    // would start with an exit requested.
    g_gameTracker.exitRequest = EXIT_NONE;
    g_gameTracker.exitPending = 0;
    g_gameTracker.gameFlags = 0;
}

// The data may put the table and its entries at any byte: an odd start
// reads the same counters.
TEST_P(MenuServicesTest, TheChapterEndScreenTakesItsCounterFromTheGeneralData) {
    static GeneralDataFixture general;
    // Four-byte alignment makes shift 0 an aligned table and shift 1 a misaligned one. The table
    // takes 12 bytes from the shift and the entries 6 bytes from 20 + shift, so the two do not
    // overlap.
    alignas(4) static uint8_t bytes[40];
    general.Install();
    GENERAL_SetSourceFile(nullptr);
    // The count bounds the index: 0 to 2 are inside, while 3 and -1 are not.
    LE_Put32(general.record, kGeneralChapterEndCountOffset, 3);
    const int16_t values[3] = {0, 55, 66};
    for (uint32_t shift : {0u, 1u}) {
        SCOPED_TRACE(shift);
        uint8_t* table = bytes + shift;
        uint8_t* entries = bytes + 20 + shift;
        for (int32_t i = 0; i < 3; ++i) {
            memcpy(entries + 2 * i, &values[i], 2);
            const Ptr32<const int16_t> slot = reinterpret_cast<const int16_t*>(entries + 2 * i);
            // Copied as bytes because with shift 1 the slot is at an odd address, where a direct
            // pointer store would be undefined.
            memcpy(table + 4 * i, &slot, 4);
        }
        general.PutPointer(kGeneralChapterEndTableOffset, table);
        const struct {
            int32_t index;
            int16_t counter;
        } cases[] = {{1, 55}, {0, 9}, {2, 66}, {3, 9}, {-1, 9}};
        for (const auto& c : cases) {
            GAMEVAR_SetCounter(12, 9);
            GAMEVAR_Set(574, 0.0f, false);
            UI_PopAllScreens();
            call(423, EVENT_OpenChapterEndScreen, c.index);
            EXPECT_EQ(GAMEVAR_GetCounter(12), c.counter) << c.index;
            // The variable is set and the screen opens even for an index that supplies no counter.
            EXPECT_EQ(GAMEVAR_Get(574), 1.0f);
            EXPECT_EQ(UI_GetTopScreenId(), 4800);
        }
    }
    g_generalGameData = nullptr;
    GAMEVAR_SetCounter(12, 0);
}

TEST_P(MenuServicesTest, TheScreenFadesOverTwentyFrames) {
    call(421, EVENT_FadeOutScreen);
    EXPECT_EQ(g_gameTracker.fadeChannels[FADE_CINE_LETTERBOX].target, 100.0f);
    // The full 100 over twenty frames is 5 a frame.
    EXPECT_FLOAT_EQ(g_gameTracker.fadeChannels[FADE_CINE_LETTERBOX].rate, 5.0f);
    call(422, EVENT_FadeInScreen);
    EXPECT_EQ(g_gameTracker.fadeChannels[FADE_CINE_LETTERBOX].target, 0.0f);
    GAMELOOP_ClearFadeChannels();
}

// --- Input -------------------------------------------------------------------------

constexpr int32_t kKeyG = 0x22;  // logical button 4
constexpr int32_t kKeyH = 0x23;  // logical button 5
// The third value of a row picks the definition: action 5 leads to tag 42 on button 4 (key G), and
// action 189 to tag 7 on button 5 (key H).
ActionRow s_rows[2] = {{5, 0, 0, 255, 0}, {189, 0, 1, 255, 0}};
ActionDefinition s_definitions[2] = {{42, 0x10, 4, 200, 0, 0, 0.5f, 1.0f}, {7, 0x10, 5, 200, 0, 0, 0.5f, 1.0f}};
ActionTable s_table = {2, s_rows, 2, s_definitions};

// PadFixture already brings in the test base class, so the parameter comes through
// WithParamInterface.
class InputServicesTest : public testing::WithParamInterface<Path>, public PadFixture {
protected:
    void SetUp() override {
        // The base comes first because Pad() is used right after it. The closing Frame() lets the
        // new table and the cleared pad settle before a test presses anything.
        PadFixture::SetUp();
        call = SlotCaller(GetParam());
        Pad()->SetActionTable(&s_table, 0);
        Pad()->Clear();
        Frame();
        g_debugKeypadSwitch = 0;
        g_playerInputEnabled = 1;
    }
    void TearDown() override {
        g_debugKeypadSwitch = 0;
        g_playerInputEnabled = 1;
        PadFixture::TearDown();
    }
    SlotCaller call{Path::Native};
};

INSTANTIATE_TEST_SUITE_P(Paths, InputServicesTest, testing::Values(Path::Native, Path::Module), slotcall::PathName);

TEST_P(InputServicesTest, ActionsAndTheKeypadSwitch) {
    EXPECT_FALSE(call(154, EVENT_IsActionDown, 5));
    Key(kKeyG, true);
    Frame();
    // The rows are steps in one sequence, not independent cases, so their order matters: each
    // starts from the keys and the switch the one before left.
    const struct {
        const char* what;
        bool down, pressed, downGated, pressedGated;
    } cases[] = {
        {"just pressed, keypad off", true, true, false, false},
        {"just pressed, keypad on", true, true, true, true},
        {"held", true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No frame passes between the first two rows, so the press is still new and the switch
        // alone changes the gated answers.
        if (std::string(c.what) == "just pressed, keypad on") g_debugKeypadSwitch = 1;
        // One more frame with the key still down ends the press but not the hold. The switch stays
        // on, so the gated calls answer like the plain ones.
        if (std::string(c.what) == "held") Frame();
        EXPECT_EQ(call(154, EVENT_IsActionDown, 5), c.down);
        EXPECT_EQ(call(155, EVENT_IsActionPressed, 5), c.pressed);
        EXPECT_EQ(call(416, EVENT_IsActionDownGated, 5), c.downGated);
        EXPECT_EQ(call(417, EVENT_IsActionPressedGated, 5), c.pressedGated);
    }
    EXPECT_FALSE(call(154, EVENT_IsActionDown, 189));
    EXPECT_EQ(call(382, EVENT_GetActionTag, 5), 42);
    EXPECT_EQ(call(382, EVENT_GetActionTag, 189), 7);
    // The table has no action 6, and a missing action gives tag 0.
    EXPECT_EQ(call(382, EVENT_GetActionTag, 6), 0);
}

// While action 189 is held, switching the player's input also clears the
// controllers (and so their saved states).
TEST_P(InputServicesTest, SwitchingThePlayersInput) {
    // The saved state is a marker: its depth falls from 1 to 0 when the controllers are cleared.
    PAD_PushState();
    call(402, EVENT_DisablePlayerInput);
    EXPECT_EQ(g_playerInputEnabled, 0);
    EXPECT_EQ(PAD_GetSaveDepth(), 1);
    call(401, EVENT_EnablePlayerInput);
    EXPECT_EQ(g_playerInputEnabled, 1);
    EXPECT_EQ(PAD_GetSaveDepth(), 1);
    Key(kKeyH, true);
    Frame();
    call(402, EVENT_DisablePlayerInput);
    EXPECT_EQ(g_playerInputEnabled, 0);
    EXPECT_EQ(PAD_GetSaveDepth(), 0);
    // The key was never released, so the action reads as up because clearing the controllers
    // dropped it.
    EXPECT_FALSE(call(154, EVENT_IsActionDown, 189));
}

TEST_P(InputServicesTest, ThePlayersStateWordIsSigned) {
    EXPECT_EQ(call(156, EVENT_GetPlayerStateWord), 0);  // no player
    PlayerMachineStub stub;
    stub.machine.stateWord = -5;
    // The module path hands the result back as a raw word, and the sign has to survive it: -5, not
    // a large positive number.
    EXPECT_EQ(call(156, EVENT_GetPlayerStateWord), -5);
}

}  // namespace

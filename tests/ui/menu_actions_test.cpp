// The menu actions: chapter starts and new games, the pending chapter
// request, the graphics toggles, the cheats, the sound preview and the rows
// that only answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/game_variables.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/util/little_endian.h"
#include "tests/audio/audio_test_kit.h"
#include "tests/ui/plain_screens.h"
#include "tests/world/progress/general_data_fixture.h"
#include "ui/menus/menu_actions.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/message_records.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"

namespace {

GeneralDataFixture s_general;

constexpr uint32_t kChapterStartBit = 0x1000000;
constexpr uint64_t kMarker = 90000000;

class MenuActionsTest : public testing::Test {
protected:
    void SetUp() override {
        m_state = g_mainLoop.state;
        m_tracker = g_gameTracker;
        Reset();
    }
    // Every case starts here: no screens, three chapters of values 70 to 72,
    // a fresh game image, the front end at the unit "title".
    void Reset() {
        UI_Init();
        MENU_ResetActions();
        s_general.Install();
        s_general.SetChapterCount(3);
        for (int32_t c = 0; c < 3; ++c) LE_Put32(s_general.Chapter(c), kChapterProgressValueOffset, uint32_t(70 + c));
        SAVE_InitSavedMemory();
        g_mainLoop.state = MAINSTATE_FRONT_END;
        SetUnit("title");
        g_gameTracker.gameFlags = 0;
        g_gameTracker.gameFlags2 = 0;
        GAMEVAR_Set(GV_SEPARATE_CHAPTER, 0.0f, true);
    }
    void TearDown() override {
        UI_Init();
        MENU_ResetActions();
        g_mainLoop.state = m_state;
        g_gameTracker = m_tracker;
        g_generalGameData = nullptr;
        SAVE_InitSavedMemory();
    }
    static int32_t Call(int32_t row, int32_t parameter, const char* text, int32_t code = 5) {
        return MENU_GetActionCallback(row)(nullptr, nullptr, parameter, text, code);
    }
    static void SetUnit(const char* name) { snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "%s", name); }
    static void Unlock(int32_t chapter) { PROFILE_GetChapterRow(chapter)[kChapterRowCompleted] = 1; }
    // The play clock: only a reset of the game state zeroes it.
    static uint64_t& Marker() { return g_gameTracker.playTimeUs; }

    int32_t m_state = 0;
    GameTracker m_tracker{};
    uitest::PlainScreens m_screens;
};

// Row 25 (the chapter start) by chapter and text: what it loads, whether the
// game was reset first, and what it writes to the chapter variables.
TEST_F(MenuActionsTest, ChapterStartsByChapterAndText) {
    struct Case {
        int32_t chapter;
        const char* text;
        bool unlocked;
        int32_t result;
        const char* unit;  // the unit to load, or null: nothing starts
        bool reset;
        int32_t chapterVariable;
        bool chapterStartBit;
        int32_t loadValue;
    } cases[] = {
        {7, "", true, 0, nullptr, false, 0, false, 0},         // past the table, no text
        {-1, nullptr, true, 0, nullptr, false, 0, false, 0},   // before it
        {1, "debug", true, 5, "unit1", true, 1, false, 71},    // reset, then the chapter's unit
        {1, "DeBuG", true, 5, "unit1", true, 1, false, 71},
        {1, "hall", true, 5, "hall", false, 0, false, 71},     // another text: that unit
        {7, "hall", true, 5, "hall", false, 0, false, 0},      // a text goes on without a record
        {0, "", true, 5, "unit0", false, 666, false, 70},      // chapter 0 marks 666
        {1, "", true, 5, "unit1", false, 1, true, 71},
        {2, "", true, 5, "unit2", false, 2, false, 72},
        {2, "", false, 5, "unit2", false, 0, false, 72},       // locked: the variables stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chapter) + " \"" + (c.text ? c.text : "(null)") + "\"");
        Reset();
        if (c.unlocked)
            for (int32_t k = 0; k < 3; ++k) Unlock(k);
        Marker() = kMarker;
        GAMEVAR_Set(GV_LOAD_PROGRESS_KEPT, -5.0f, true);
        ASSERT_TRUE(UI_PushScreen(1001, 0));
        EXPECT_EQ(Call(25, c.chapter, c.text), c.result);
        if (!c.unit) {
            EXPECT_STREQ(g_gameTracker.unitName, "title");
            EXPECT_EQ(g_mainLoop.state, MAINSTATE_FRONT_END);
            EXPECT_TRUE(UI_IsMenuOpen());
            EXPECT_EQ(Marker(), kMarker);
            EXPECT_EQ(GAMEVAR_GetInt(GV_LOAD_PROGRESS_KEPT), -5);
            continue;
        }
        EXPECT_STREQ(g_gameTracker.unitName, c.unit);
        EXPECT_EQ(g_mainLoop.state, MAINSTATE_LOAD_LEVEL);
        EXPECT_FALSE(UI_IsMenuOpen());
        EXPECT_EQ(Marker() == 0, c.reset);
        EXPECT_EQ(GAMEVAR_GetInt(GV_SEPARATE_CHAPTER), c.chapterVariable);
        EXPECT_EQ((g_gameTracker.gameFlags2 & kChapterStartBit) != 0, c.chapterStartBit);
        EXPECT_EQ(GAMEVAR_GetInt(GV_LOAD_PROGRESS_KEPT), c.loadValue);
        EXPECT_EQ(GAMEVAR_GetInt(GV_LOAD_PROGRESS), 0);
        EXPECT_TRUE(g_gameTracker.gameFlags & GAMEFLAG_PAUSED_FOR_SAVE);
    }
}

// The new game keeps the difficulty through the reset; only a chapter of the
// table starts, and only chapter 0 goes on to load.
TEST_F(MenuActionsTest, NewGameKeepsTheDifficultyAndStartsTheChapter) {
    struct Case {
        int32_t chapter;
        int32_t result;
        const char* unit;
        int32_t state;
    } cases[] = {
        {0, 5, "unit0", MAINSTATE_LOAD_LEVEL},
        {2, 1, "unit2", MAINSTATE_FRONT_END},
        {3, 0, "title", MAINSTATE_FRONT_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chapter);
        Reset();
        GAMEVAR_Set(GV_DIFFICULTY, 2.0f, true);
        Marker() = kMarker;
        EXPECT_EQ(MENU_StartNewGame(nullptr, nullptr, c.chapter, nullptr, 5), c.result);
        EXPECT_EQ(MENU_StartNewGame(nullptr, nullptr, c.chapter, nullptr, 7), 0) << "accept only";
        EXPECT_EQ(Marker(), 0) << "the game state is reset";
        EXPECT_EQ(GAMEVAR_GetInt(GV_DIFFICULTY), 2);
        EXPECT_STREQ(g_gameTracker.unitName, c.unit);
        EXPECT_EQ(g_mainLoop.state, c.state);
        EXPECT_EQ((g_gameTracker.gameFlags2 & kChapterStartBit) != 0, c.result != 0);
    }
}

// Row 90 keeps a chapter request from its text's two digits and the unit
// after them; any other text does nothing.
TEST_F(MenuActionsTest, ChapterRequestReadsTwoDigitsThenTheUnit) {
    struct Case {
        const char* text;
        int32_t result;
        int32_t chapter;
        const char* unit;
    } cases[] = {
        {"03hall", 5, 3, "hall"},
        {"12debug", 5, 12, "debug"},
        {"00", 5, 0, ""},
        {"3hall", 0, -1, "kept"},
        {"x3hall", 0, -1, "kept"},
        {"", 0, -1, "kept"},
        {nullptr, 0, -1, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        UI_Init();
        g_menuFlow.requestChapter = -1;
        snprintf(g_menuFlow.requestUnit, sizeof g_menuFlow.requestUnit, "kept");
        EXPECT_EQ(Call(90, 4017, c.text), c.result);
        EXPECT_EQ(g_menuFlow.requestChapter, c.chapter);
        EXPECT_STREQ(g_menuFlow.requestUnit, c.unit);
        EXPECT_EQ(UI_IsMenuOpen(), c.result != 0);
    }
    // A unit name longer than the buffer is cut inside it.
    const std::string longText = "01" + std::string(60, 'u');
    EXPECT_EQ(Call(90, 4017, longText.c_str()), 5);
    EXPECT_EQ(strlen(g_menuFlow.requestUnit), sizeof g_menuFlow.requestUnit - 1);
}

TEST_F(MenuActionsTest, ChapterRequestStartsItsUnitOrTheChapters) {
    Unlock(1);
    ASSERT_EQ(Call(90, 4017, "01hall"), 5);
    EXPECT_EQ(Call(91, 0, nullptr), 5);
    EXPECT_STREQ(g_gameTracker.unitName, "hall");
    EXPECT_EQ(g_mainLoop.state, MAINSTATE_LOAD_LEVEL);
    EXPECT_EQ(g_gameTracker.gameFlags2 & kChapterStartBit, 0u) << "never a start at the beginning";

    Reset();
    Marker() = kMarker;
    ASSERT_EQ(Call(90, 4017, "02debug"), 5);
    EXPECT_EQ(Call(91, 0, "debug"), 5);
    EXPECT_STREQ(g_gameTracker.unitName, "unit2");
    EXPECT_EQ(Marker(), 0);
    EXPECT_EQ(GAMEVAR_GetInt(GV_SEPARATE_CHAPTER), 2);
}

// The single-bit option steps through the bits the device offers: with only
// 2 and 8, right from 0 gives 2, 8, then 0; left from 0 gives 8.
TEST_F(MenuActionsTest, SingleBitOptionStepsThroughTheDevicesBits) {
    struct Case {
        uint32_t value, mask;
        bool down;
        uint32_t next;
    } cases[] = {
        {0, 0x0A, false, 2}, {2, 0x0A, false, 8}, {8, 0x0A, false, 0},
        {0, 0x0A, true, 8},  {8, 0x0A, true, 2},  {2, 0x0A, true, 0},
        {0, 0x41, true, 64}, {64, 0x41, false, 0}, {1, 0x41, true, 0},
        {0, 0x00, false, 0}, {0, 0x00, true, 0},
        {0, 0x80, false, 0},  // past 64 the device's bits do not count
    };
    for (const Case& c : cases)
        EXPECT_EQ(MENU_NextSingleBit(c.value, c.mask, c.down), c.next) << c.value << " " << c.mask << " " << c.down;
}

// Row 58 on an option that is off only asks; the option changes on yes.
TEST_F(MenuActionsTest, GraphicsToggleAsksBeforeSwitchingOn) {
    GAMEVAR_Set(21, 0.0f, true);
    EXPECT_EQ(Call(58, 0, nullptr, 4), 0);
    EXPECT_EQ(UI_GetTopScreenId(), kUIScreenQuestion);
    EXPECT_EQ(GAMEVAR_Get(21), 0.0f);
    UI_MessageFirstButton();
    EXPECT_EQ(GAMEVAR_Get(21), 1.0f);
    EXPECT_EQ(UI_GetTopScreenId(), 4700);
    EXPECT_FALSE(UI_IsScreenOnStack(kUIScreenQuestion));

    UI_Init();
    EXPECT_EQ(Call(58, 0, nullptr, 5), 0);
    EXPECT_EQ(GAMEVAR_Get(21), 0.0f) << "switching off needs no question";
    EXPECT_EQ(UI_GetTopScreenId(), 4700);

    UI_Init();
    EXPECT_EQ(Call(58, 0, nullptr, 7), 0);
    EXPECT_FALSE(UI_IsMenuOpen());
}

TEST_F(MenuActionsTest, PictureRowWithoutANameDoesNothing) {
    for (const char* text : {"", static_cast<const char*>(nullptr)})
        for (int32_t code : {3, 4, 5}) EXPECT_EQ(Call(14, 0, text, code), 0);
    EXPECT_EQ(Call(14, 0, "picture", 7), 0);
    EXPECT_FALSE(UI_IsMenuOpen());
}

// The cheats: applying runs the toggle of every cheat whose variable differs
// from its stored bit; storing writes the bits.
TEST_F(MenuActionsTest, CheatsToggleWhereTheVariableAndItsBitDiffer) {
    for (int32_t v = 37; v <= 47; ++v) GAMEVAR_Set(v, 0.0f, true);
    g_gameTracker.debugFlags2 = 0;
    g_menuCheats.cheatWord = 0;
    GAMEVAR_Set(42, 1.0f, true);  // invincibility, bit 31
    GAMEVAR_Set(37, 1.0f, true);  // bit 25, debug flag 0x40
    EXPECT_EQ(Call(94, 0, nullptr), 0);
    EXPECT_EQ(g_gameTracker.debugFlags2, 0x100040u);

    EXPECT_EQ(Call(95, 4017, nullptr), 0);
    EXPECT_EQ(g_menuCheats.cheatWord, (1u << 31) | (1u << 25));
    EXPECT_EQ(UI_GetTopScreenId(), 4017);
    // Now variables and bits agree: applying again changes nothing.
    EXPECT_EQ(Call(94, 0, nullptr), 0);
    EXPECT_EQ(g_gameTracker.debugFlags2, 0x100040u);
    // Switching one off in the menu flips its flag back.
    GAMEVAR_Set(42, 0.0f, true);
    Call(94, 0, nullptr);
    EXPECT_EQ(g_gameTracker.debugFlags2, 0x40u);
}

TEST_F(MenuActionsTest, CheatToggleAnswers) {
    g_menuCheats = MenuCheatState{};
    EXPECT_EQ(MENU_ToggleCheat(1), 1);
    EXPECT_EQ(MENU_ToggleCheat(1), 0);
    EXPECT_EQ(MENU_ToggleCheat(7), 6);
    EXPECT_EQ(g_menuCheats.combatCameraSwitch, 1u);
    EXPECT_EQ(MENU_ToggleCheat(7), 6);
    EXPECT_EQ(g_menuCheats.combatCameraSwitch, 0u);
    EXPECT_EQ(MENU_ToggleCheat(12), 11);
    EXPECT_EQ(MENU_ToggleCheat(0), -1);
}

// Row 87 takes entry r (game variable 48) of the saved chapter's list: a
// missing entry or one of value 0 opens nothing; a valued one is marked
// taken and opens the screen.
TEST_F(MenuActionsTest, ChapterEntryPickUpByIndex) {
    struct Case {
        int32_t index;
        int32_t result;
        int16_t counter;  // counter 11 afterwards
        bool taken;
    } cases[] = {
        {0, 5, 7, true}, {1, 0, 0, false}, {2, 0, -3, false}, {-1, 0, -3, false}, {64, 0, -3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Reset();
        LE_Put16(g_savedMemoryLive, kSaveChapter, 1);
        ObjectiveRecord& valued = s_general.SetObjective(1, 0, 7, 0);
        ObjectiveRecord& empty = s_general.SetObjective(1, 1, 0, 0);
        GAMEVAR_SetCounter(11, -3);
        GAMEVAR_Set(48, float(c.index), true);
        GAMEVAR_Set(49, 0.0f, true);
        EXPECT_EQ(Call(87, 4017, nullptr), c.result);
        EXPECT_EQ(GAMEVAR_GetCounter(11), c.counter);
        EXPECT_EQ(valued.shown != 0, c.taken);
        EXPECT_EQ(empty.shown, 0);
        EXPECT_EQ(GAMEVAR_GetInt(49), c.taken ? 1 : 0);
        EXPECT_EQ(UI_IsScreenOnStack(4017), c.taken);
    }
}

TEST_F(MenuActionsTest, SaveFlowFlagsAreTheParametersNegation) {
    for (int32_t parameter : {0, 1, 5, -1}) {
        EXPECT_EQ(Call(30, parameter, nullptr), 5);
        EXPECT_EQ(Call(31, parameter, nullptr), 5);
        EXPECT_EQ(g_menuFlow.saveFlowA, parameter == 0);
        EXPECT_EQ(g_menuFlow.saveFlowB, parameter == 0);
    }
}

// The preview on the sound layer: the same item twice stops it, another
// item switches to its own sound.
class MenuPreviewTest : public audiotest::SoundLayerTest {
protected:
    static constexpr uint32_t kBank = 30;
    static constexpr int32_t kFirst = 2101, kSecond = 2102;
    MenuPreviewTest() {
        MENU_ResetActions();
        m_state = g_mainLoop.state;
        g_mainLoop.state = MAINSTATE_PLAY;
        std::vector<ResourceSection> sections = {AUDIOKIT_BankSection(
            kBank, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 6400, 22050, 0.5f)), 0, 6400)};
        for (int32_t id : {kFirst, kSecond})
            sections.push_back(AUDIOKIT_RecordSection(uint32_t(id), AUDIOKIT_SampleRecord(kBank)));
        Files().Load(sections);
    }
    ~MenuPreviewTest() override {
        MENU_ResetActions();
        g_mainLoop.state = m_state;
    }
    static int32_t Press(int32_t id) { return MENU_GetActionCallback(17)(nullptr, nullptr, id, nullptr, 5); }
    // Sounding and not released: a stop lets the sound ring out.
    static bool Sounding(int32_t handle) {
        const PlayingSound* s = SOUND_FindInstance(handle);
        return s && s->envelopeState != ENVELOPE_RELEASE;
    }
    int32_t m_state = 0;
};

TEST_F(MenuPreviewTest, SameItemTwiceStopsAnotherSwitches) {
    EXPECT_EQ(Press(kFirst), 5);
    const int32_t first = MENU_GetPreviewSound();
    ASSERT_NE(first, 0);
    EXPECT_TRUE(Sounding(first));

    EXPECT_EQ(Press(kFirst), 5);
    EXPECT_FALSE(Sounding(first));
    EXPECT_EQ(MENU_GetPreviewSound(), 0);

    EXPECT_EQ(Press(kFirst), 5) << "a third press starts it again";
    const int32_t again = MENU_GetPreviewSound();
    EXPECT_TRUE(Sounding(again));

    EXPECT_EQ(Press(kSecond), 5);
    const int32_t second = MENU_GetPreviewSound();
    EXPECT_FALSE(Sounding(again));
    EXPECT_TRUE(Sounding(second));
    EXPECT_NE(second, again);

    // Row 18 stops it and answers the code.
    EXPECT_EQ(MENU_GetActionCallback(18)(nullptr, nullptr, 0, nullptr, 7), 7);
    EXPECT_FALSE(Sounding(second));
    EXPECT_EQ(Press(0), 5);
    EXPECT_EQ(MENU_GetPreviewSound(), 0) << "an id below 1 plays nothing";
}

}  // namespace

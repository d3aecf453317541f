#include "core/loop/argument_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "core/files/file_system.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/trace/trace.h"
#include "render/port/font.h"
#include "tests/tools/test_files.h"
#include "world/game_tracker.h"

namespace {

TEST(ArgumentFileTest, FindOption) {
    struct Case {
        const char* option;
        const char* text;
        int offset;  // after the option, -1 when not found
    };
    const Case cases[] = {
        {"-NOHINTS", "gr32 -nohints", 13},
        {"-NOHINTS", "gr32 -NoHints -x", 13},
        {"-CHAPTER", "pu1 -CHAPTERVARS 3", 12},  // the longer option contains it
        {"-MAINMENU", "pu1 -NOMAINMENU", -1},
        {"-NOHINTS", "gr32\r\n-NOHINTS", -1},  // the search ends at the line
        {"-NOHINTS", "gr32\n-NOHINTS", -1},
        // After a mismatch the option starts again at the next character, so
        // the second '-' is never compared with the option's first.
        {"-NOHINTS", "--NOHINTS", -1},
        {"-NOHINTS", "", -1},
    };
    for (const Case& c : cases) {
        const char* at = GAMELOOP_FindOption(c.option, c.text);
        EXPECT_EQ(at ? int(at - c.text) : -1, c.offset) << c.option << " in " << c.text;
    }
}

TEST(ArgumentFileTest, OptionValues) {
    struct Case {
        const char* text;
        const char* option;
        std::string value;
    };
    const std::string longWord = "pu1 -PLAYER " + std::string(300, 'a');
    const Case cases[] = {
        {"pu1 -PLAYER lara -x", "-PLAYER", "lara"},
        {"pu1 -PLAYER = \"lara croft\"", "-PLAYER", "lara"},
        {"pu1 -FONTNAME\t\"=big\"", "-FONTNAME", "big"},
        {"pu1 -CHAPTER 12\r\n", "-CHAPTER", "12"},
        // One character after the option is skipped before the blanks.
        {"pu1 -CHAPTERVARS 3", "-CHAPTER", "ARS"},
        {"pu1 -CHAPTER", "-CHAPTER", ""},
        {"pu1", "-CHAPTER", ""},
        {longWord.c_str(), "-PLAYER", std::string(255, 'a')},
    };
    for (const Case& c : cases) {
        char value[kOptionValueSize];
        GAMELOOP_GetOptionValue(c.text, c.option, value);
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ArgumentFileTest, UnitLettersAndNumber) {
    struct Case {
        const char* text;
        const char* letters;
        const char* number;
    };
    const Case cases[] = {
        {"gr32 -NOMAINMENU", "gr", "32"},
        {"demo_hall -NOMAINMENU", "demo_hall", ""},
        {"cn4b", "cn", "4"},
        {"ma-3", "ma", ""},  // a '-' before the first digit
        {"", "", ""},
    };
    for (const Case& c : cases) {
        char letters[32];
        char number[32];
        GAMELOOP_ParseUnitLetters(c.text, letters, sizeof letters);
        GAMELOOP_ParseUnitNumber(c.text, number, sizeof number);
        EXPECT_STREQ(letters, c.letters) << c.text;
        EXPECT_STREQ(number, c.number) << c.text;
    }
}

// The argument file on disk, read by the operating-system loader.
class ArgumentFileReadTest : public testing::Test {
protected:
    void SetUp() override {
        FILE_CreateFileLoader(m_folder.Path().c_str());
        Reset();
    }
    void TearDown() override {
        FILE_DestroyFileSystems();
        Reset();
        TRACE_SetLevel(&g_traceRoot, 1);
        FONT_SetDefaultName("default");
    }
    static void Reset() {
        g_mainMenuFlag = 1;
        g_healthEnabled = 1;
        g_easyCheat = 0;
        g_playerObjectName[0] = 0;
        g_mainLoop.chapterArgument = 0;
        g_mainLoop.chapterVariablesArgument = 0;
        g_gameTracker.debugFlags = 0;
        g_gameTracker.debugFlags3 = 0;
    }
    void WriteArguments(const std::string& text) {
        WriteTestFile(m_folder / "ZOVE/game/pc/ZOVE.arg", std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string Parse(const char* commandLine) {
        char unit[kStartUnitNameSize];
        testing::internal::CaptureStderr();
        EXPECT_EQ(GAMELOOP_ParseOptions(unit, &g_gameTracker, commandLine), 0);
        m_output = testing::internal::GetCapturedStderr();
        return unit;
    }

    TempFolder m_folder;
    std::string m_output;
};

TEST_F(ArgumentFileReadTest, StartUnitAndOptions) {
    struct Case {
        const char* file;  // null: no argument file
        const char* commandLine;
        const char* unit;
        int32_t mainMenu;
        int32_t chapter;
        int32_t chapterVariables;
        const char* player;
        uint8_t easyCheat;
        uint32_t debugFlags;
        uint32_t debugFlags3;
    };
    const Case cases[] = {
        {"gr32 -NOMAINMENU -CHAPTER 4", "", "gr32", 0, 4, 0, "", 0, 0, 0},
        {"gr32 -MAINMENU -NOMAINMENU", "", "gr32", 0, 0, 0, "", 0, 0, 0},
        // "-CHAPTER" finds "-CHAPTERVARS" and reads "ARS".
        {"pu1 -CHAPTERVARS 3", "", "pu1", 1, 0, 3, "", 0, 0, 0},
        // Options on the second line are not seen.
        {"pu1\r\n-NOMAINMENU -EASYCHEAT", "", "pu1", 1, 0, 0, "", 0, 0, 0},
        // The command line's words join the first line.
        {"pu1\r\n-CHAPTER 9", "-nomainmenu -easycheat -player lara", "pu1", 0, 0, 0, "lara", 1, 0, 0},
        {"cn4 -NOHINTS -NOVIBRATION -NOMONSTERATTACK -NOMONSTERHEALTH -DRAWMONSTERCOMBAT -DRAWMONSTERATTACK", "", "cn4",
         1, 0, 0, "", 0, 0x820000, 0x80109},
        {nullptr, "-nomainmenu -chapter 3", "", 1, 0, 0, "", 0, 0, 0},
        // The path of a saved game is never read for options.
        {"pu1", "-savegame \"/home/u/-nomainmenu -easycheat/s.zovsave\" -chapter 2", "pu1", 1, 2, 0, "", 0, 0, 0},
        {"pu1", "-profile /x-nohints/-player/profile.zovprofile", "pu1", 1, 0, 0, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        Reset();
        std::filesystem::remove(m_folder / "ZOVE/game/pc/ZOVE.arg");
        if (c.file) WriteArguments(c.file);
        EXPECT_EQ(Parse(c.commandLine), c.unit) << (c.file ? c.file : "no file");
        EXPECT_EQ(g_mainMenuFlag, c.mainMenu) << c.file;
        EXPECT_EQ(g_mainLoop.chapterArgument, c.chapter) << c.file;
        EXPECT_EQ(g_mainLoop.chapterVariablesArgument, c.chapterVariables) << c.file;
        EXPECT_STREQ(g_playerObjectName, c.player) << c.file;
        EXPECT_EQ(g_easyCheat, c.easyCheat) << c.file;
        EXPECT_EQ(g_gameTracker.debugFlags, c.debugFlags) << c.file;
        EXPECT_EQ(g_gameTracker.debugFlags3, c.debugFlags3) << c.file;
    }
}

TEST_F(ArgumentFileReadTest, HealthTraceAndFont) {
    WriteArguments("pu1 -NOHEALTH -NOTRACE -FONTNAME big");
    Parse("");
    EXPECT_EQ(g_healthEnabled, 0);
    EXPECT_EQ(TRACE_GetEffectiveLevel(&g_traceRoot), 2);
    EXPECT_STREQ(FONT_GetDefaultName(), "big");

    WriteArguments("pu1");
    Parse("");
    EXPECT_EQ(g_healthEnabled, 1);
    EXPECT_STREQ(FONT_GetDefaultName(), "default");
}

// Numeric options are outside input: a whole number in its range is taken,
// anything that starts like a number but is not one in range is refused with
// a warning and the option keeps its value, and a value that does not start
// like a number reads as none.
TEST_F(ArgumentFileReadTest, NumericOptionsTakeWholeNumbersInTheirRange) {
    struct Case {
        const char* options;
        int32_t chapter;
        int32_t chapterVariables;
        bool warned;
    };
    const Case cases[] = {
        {"-CHAPTER 7", 7, 0, false},
        {"-CHAPTER 2147483647", 2147483647, 0, false},
        {"-CHAPTER +5", 5, 0, false},
        {"-CHAPTER 0", 0, 0, false},
        {"-CHAPTER \"12\"", 12, 0, false},
        {"-CHAPTER -2147483648", -1, 0, true},
        {"-CHAPTER -1", -1, 0, true},
        {"-CHAPTER 2147483648", -1, 0, true},
        {"-CHAPTER 99999999999999999999999", -1, 0, true},
        {"-CHAPTER 12abc", -1, 0, true},
        {"-CHAPTER abc", 0, 0, false},
        {"-CHAPTERVARS 2147483646", 0, 2147483646, false},
        {"-CHAPTERVARS -7", 0, -1, true},
    };
    for (const Case& c : cases) {
        Reset();
        g_mainLoop.chapterArgument = -1;
        g_mainLoop.chapterVariablesArgument = -1;
        WriteArguments(std::string("pu1 ") + c.options);
        Parse("");
        EXPECT_EQ(g_mainLoop.chapterArgument, c.chapter) << c.options;
        if (std::string(c.options).find("VARS") != std::string::npos) {
            EXPECT_EQ(g_mainLoop.chapterVariablesArgument, c.chapterVariables) << c.options;
        }
        EXPECT_EQ(m_output.find("WARNING: the option -CHAPTER") != std::string::npos, c.warned) << c.options << "\n"
                                                                                                << m_output;
    }
}

// A unit name's number names no unit when it is too large to be one.
TEST(ArgumentFileTest, UnitNumberValues) {
    struct Case {
        const char* digits;
        int32_t value;
    };
    const Case cases[] = {
        {"", 0}, {"32", 32}, {"007", 7}, {"2147483647", 2147483647}, {"2147483648", -1}, {"99999999999999999999", -1}};
    for (const Case& c : cases) EXPECT_EQ(GAMELOOP_UnitNumberValue(c.digits), c.value) << c.digits;
}

// The file on disk is read from the working folder when the loader has no
// folder of its own, as the game runs, never from the file system's root.
TEST_F(ArgumentFileReadTest, TheFileOnDiskIsReadFromTheWorkingFolder) {
    FILE_DestroyFileSystems();
    char kept[4096];
    ASSERT_NE(getcwd(kept, sizeof kept), nullptr);
    ASSERT_EQ(chdir(m_folder.Path().c_str()), 0);
    FILE_CreateFileLoader();
    WriteArguments("gr32 -NOMAINMENU");
    const std::string unit = Parse("");
    EXPECT_EQ(chdir(kept), 0);
    EXPECT_EQ(unit, "gr32");
    EXPECT_EQ(g_mainMenuFlag, 0);
}

// The file is outside input: words longer than their 32-character fields are
// cut, with a warning, instead of being copied past them.
TEST_F(ArgumentFileReadTest, LongWordsAreCutToTheirFields) {
    const std::string longName(40, 'u');
    const std::string longPlayer(40, 'p');
    WriteArguments(longName + "77 -PLAYER " + longPlayer);
    EXPECT_EQ(Parse(""), longName.substr(0, kStartUnitNameSize - 1));
    EXPECT_EQ(std::string(g_playerObjectName), longPlayer.substr(0, kPlayerObjectNameSize - 1));
    EXPECT_NE(m_output.find("start unit name"), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("player object name"), std::string::npos) << m_output;
}

}  // namespace

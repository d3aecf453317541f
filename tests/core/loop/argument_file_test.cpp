#include "core/loop/argument_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/files/file_system.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/trace/trace.h"
#include "render/font.h"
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

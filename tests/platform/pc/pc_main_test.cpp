#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/stream/multiplex_stream.h"
#include "core/files/file_system.h"
#include "platform/host/file_device.h"
#include "platform/host/instance_lock.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/game_main.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/pc/graphics_settings.h"
#include "tests/tools/demo_archive.h"
#include "tests/tools/test_files.h"
#include "tools/saves/save_writer.h"

namespace {

// Settings as the program itself saves them, with a display mode the
// machine offers.
const std::string kUsableSettings = "usable";

// Prepares a folder holding a demo archive (or none) and the given settings
// file, and goes there, as the program would be started from it.
void PrepareShell(const TempFolder& folder, const char* edition, const std::string& settings) {
    if (edition) {
        std::string error;
        if (!TEST_PutDemoArchive(folder.Path(), edition, &error)) {
            fprintf(stderr, "demo archive: %s\n", error.c_str());
            exit(99);
        }
    }
    HOST_SetSettingsFolder((folder / "config").c_str());
    if (settings == kUsableSettings) {
        PC_SetDefaultSettings();
        g_pcSettings.graphics.modeId = RENDER_PackModeID(800, 600, 60);
        g_pcSettings.graphics.useShader30 = 0;
        PC_SaveSettings();
    } else {
        WriteTestFile(folder / "config/settings.ini", std::vector<uint8_t>(settings.begin(), settings.end()));
    }
    if (chdir(folder.Path().c_str()) != 0) exit(98);
    setenv("HALCYRA_FRAMES", "2", 1);
}

// Runs the shell there on a command line.
int32_t RunShell(const TempFolder& folder, const char* edition, const std::string& settings, const char* commandLine) {
    PrepareShell(folder, edition, settings);
    char line[256];
    snprintf(line, sizeof line, "%s", commandLine);
    return PC_Main(line);
}

TEST(ShellDeathTest, EditionFolderAndLanguage) {
    struct Case {
        const char* edition;
        const char* settings;
        int sku;
        int language;
        const char* folder;
    };
    const Case cases[] = {
        {"PC-W", "[CurrentUser]\nLanguage = 3\n", 0, 3, "PC-W"},
        {"PC-PLCZ", "[CurrentUser]\nLanguage = 10\n", 1, 10, "PC-PLCZ"},  // Czech stays
        {"PC-PLCZ", "[CurrentUser]\nLanguage = 3\n", 1, 7, "PC-PLCZ"},    // anything else becomes Polish
        {"PC-PLCZ", "[LocalMachine]\nLanguageString = \"Czech\"\n", 1, 10, "PC-PLCZ"},
        {"PC-RUSS", "[CurrentUser]\nLanguage = 2\n", 2, 9, "PC-RUSS"},
    };
    for (const Case& c : cases) {
        char expected[256];
        snprintf(expected, sizeof expected,
                 "sku=%d language=%d prefix=%s\\\\ streams=%s\\\\sndstrm\\\\ second=%s\\\\\n", c.sku, c.language,
                 c.folder, c.folder, c.folder);
        EXPECT_EXIT(
            {
                TempFolder folder;
                // "-setup" ends before the window, with the edition chosen.
                const int32_t result = RunShell(folder, c.edition, c.settings, "-setup");
                fprintf(stderr, "sku=%d language=%d prefix=%s streams=%s second=%s\n", g_pcSkuIndex,
                        g_pcSettings.Language, FILE_GetDataPrefix(), MUL_GetStreamFolder(), MUL_GetDataFolder());
                exit(result);
            },
            testing::ExitedWithCode(0), expected)
            << c.edition << " " << c.settings;
    }
    // No edition holds the bank: the first edition's folder is taken, which
    // this archive lacks, so the first language switch finds no
    // localization table there.
    EXPECT_EXIT(
        {
            TempFolder folder;
            exit(RunShell(folder, "PC-OTHER", "[CurrentUser]\nLanguage = 4\n", "-setup"));
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
        "SKU: PC-W\n.*ERROR: Could Not Load Localization Table: PC-W.local.locals\\.bin");
}

TEST(ShellDeathTest, SetupSwitches) {
    struct Case {
        const char* commandLine;
        const char* trace;  // consecutive lines of the shell's trace
    };
    const Case cases[] = {
        // "-setup" alone configures and ends before the window.
        {"-SETUP", "device manager created\n[^\n]*Setup dialog[^\n]*\nShell: short exit\n"},
        // With "-config" as well, play follows.
        {"-setup -config", "window and device up\nShell: main loop\n.*Shell: main loop ended\nShell: shut down\n"},
        {"-config", "window and device up\nShell: main loop\n"},
        {"",
         "settings loaded\nShell: archive open\nSKU: PC-W\nShell: device manager created\nDevice: [^\n]*\nShell: "
         "window and device up\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                TempFolder folder;
                exit(RunShell(folder, "PC-W", kUsableSettings, c.commandLine));
            },
            testing::ExitedWithCode(PC_EXIT_OK), c.trace)
            << c.commandLine;
    }
}

// Runs the program's game thread on the arguments after the program name.
int RunProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv = {const_cast<char*>("halcyra")};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    PCCommandLine commandLine{int(argv.size()), argv.data()};
    HOST_SetFileWorkAwaited(true);
    return PC_GameThreadMain(&commandLine);
}

// Switches are found anywhere in the arguments, however long they are.
TEST(ShellDeathTest, SwitchesAfterLongArguments) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    std::vector<std::string> shortArguments(2000, "-x");
    shortArguments.push_back("-SETUP");
    const Case cases[] = {
        {"one long argument first", {std::string(5000, 'a'), "-setup"}},
        {"many short arguments first", shortArguments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                TempFolder folder;
                PrepareShell(folder, "PC-W", kUsableSettings);
                exit(RunProgram(c.arguments));
            },
            testing::ExitedWithCode(PC_EXIT_OK), "Shell: short exit\n");
    }
}

TEST(ShellDeathTest, Refusals) {
    EXPECT_EXIT(
        {
            TempFolder folder;
            exit(RunShell(folder, nullptr, "", ""));
        },
        testing::ExitedWithCode(3), "Unable to open bigfile BIGFILE.DAT!");
    EXPECT_EXIT(
        {
            TempFolder folder;
            exit(RunShell(folder, "PC-W", "", "-savegame \"somewhere/a.ZOVSave\""));
        },
        testing::ExitedWithCode(PC_EXIT_SAVE_REFUSED), "");
}

// Every read of the clock is a frame later: the splash screen runs its
// course in a few hundred passes.
uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs += 33333333u;
}

// A demo with the front end, and in its own documents folder the profile
// "Tester" with the save "Slot 1" of 75 seconds' play, both written by the
// data kit; the program then runs on the arguments.
int RunWithSaves(std::vector<std::string> arguments, const char* frames = "3000", const std::string& script = "") {
    TempFolder folder;
    if (!script.empty()) {
        WriteTestFile(folder / "input.txt", std::vector<uint8_t>(script.begin(), script.end()));
        setenv("HALCYRA_INPUT", (folder / "input.txt").c_str(), 1);
    }
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, true)) exit(99);
    PrepareShell(folder, nullptr, kUsableSettings);
    setenv("XDG_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
    const std::string profile = folder / "documents/Pelloran/Orvanta - Halcyra/Tester";
    SaveImageDesc save;
    save.playSeconds = 75;
    WriteTestFile(profile + "/Profile.ZOVProfile", SAVEKIT_ProfileFile(SAVEKIT_ProfileData()));
    WriteTestFile(profile + "/Slot 1.ZOVSave", SAVEKIT_SaveFile(SAVEKIT_Image(save)));
    WriteTestFile(profile + "/Foreign.ZOVSave", std::vector<uint8_t>(kKitSaveFileSize, 0x26));
    WriteTestFile(folder / "Loose.ZOVSave", SAVEKIT_SaveFile(SAVEKIT_Image(save)));
    for (std::string& argument : arguments) {
        const size_t at = argument.find("PROFILE/");
        if (at != std::string::npos) argument.replace(at, 7, profile);
        if (argument == "LOOSE") argument = folder / "Loose.ZOVSave";
    }
    setenv("HALCYRA_FRAMES", frames, 1);
    PC_SetClockSource(FrameClock);
    return RunProgram(arguments);
}

// A save named on the command line is offered at the first run and play
// starts where it restarts; a profile named is the one used. A file that
// is not a whole save of ours, or lies outside a profile's folder, ends the
// program with code 4.
TEST(ShellDeathTest, SavesAndProfilesNamedOnTheCommandLineAreTakenOver) {
    EXPECT_EXIT(exit(RunWithSaves({"-SAVEGAME", "PROFILE/Slot 1.ZOVSave"})), testing::ExitedWithCode(PC_EXIT_OK),
                "the command line names the save \"Slot 1\" of profile \"Tester\"\n(.*\n)*Main loop: state 6\n"
                "(.*\n)*Save manager: profile \"Tester\"\n(.*\n)*Save manager: play starts at unit \"demo_hall\", "
                "chapter 0\n(.*\n)*Main loop: state 2\n(.*\n)*Main loop: state 1\n");
    // The profile is taken; the front end's menu then waits for the player.
    EXPECT_EXIT(exit(RunWithSaves({"-PROFILE", "PROFILE/Profile.ZOVProfile"}, "200")),
                testing::ExitedWithCode(PC_EXIT_OK),
                "the command line names the profile \"Tester\"\n(.*\n)*Main loop: state 6\n(.*\n)*"
                "Save manager: profile \"Tester\"\n");
    EXPECT_EXIT(exit(RunWithSaves({"-SAVEGAME", "PROFILE/Foreign.ZOVSave"})),
                testing::ExitedWithCode(PC_EXIT_SAVE_REFUSED), "it is not a whole save or profile file");
    EXPECT_EXIT(exit(RunWithSaves({"-SAVEGAME", "LOOSE"})), testing::ExitedWithCode(PC_EXIT_SAVE_REFUSED),
                "it does not lie in a profile's folder");
}

// A key pressed at a frame and let go at the next.
std::string Press(int32_t frame, const char* key) {
    return std::to_string(frame) + " key-down " + key + "\n" + std::to_string(frame + 1) + " key-up " + key + "\n";
}

// The demo's menus answer the keyboard: at the main menu Down five times
// reaches Quit, Return asks whether to quit, Return answers yes and the
// program ends (main state 8) long before its frames run out.
TEST(ShellDeathTest, TheKeyboardQuitsFromTheMainMenu) {
    std::string script;
    for (int32_t i = 0; i < 5; ++i) script += Press(300 + 10 * i, "Down");
    script += Press(370, "Return");
    script += Press(400, "Return");
    EXPECT_EXIT(exit(RunWithSaves({"-PROFILE", "PROFILE/Profile.ZOVProfile"}, "3000", script)),
                testing::ExitedWithCode(PC_EXIT_OK),
                "Save manager: profile \"Tester\"\n(.*\n)*Main loop: state 8\n(.*\n)*Shell: shut down");
}

// The main menu's first row, New game, starts play in the hall for the
// profile named on the command line.
TEST(ShellDeathTest, NewGameFromTheMainMenuStartsTheHall) {
    EXPECT_EXIT(exit(RunWithSaves({"-PROFILE", "PROFILE/Profile.ZOVProfile"}, "1500", Press(600, "Return"))),
                testing::ExitedWithCode(PC_EXIT_OK),
                "the command line names the profile \"Tester\"\n(.*\n)*Main loop: state 6\n(.*\n)*"
                "Save manager: profile \"Tester\"\n(.*\n)*Main loop: state 2\n(.*\n)*Main loop: state 1\n");
}

// Types a name into the name entry open at the frame: the default name
// erased, the name typed and accepted.
std::string TypeName(int32_t frame, const char* name) {
    std::string script;
    for (int32_t i = 0; i < 40; ++i) script += Press(frame + 2 * i, "Backspace");
    script += std::to_string(frame + 100) + " text " + name + "\n";
    return script + Press(frame + 120, "Return");
}

// New game from the title; in the hall Escape, Save, the new slot after
// the saves, the name "Ann" typed, the saved message. Play then runs on
// from frame 2500.
std::string NewGameSavedAsAnn() {
    std::string script = Press(600, "Return");  // New game
    script += Press(1500, "Escape");            // the pause menu
    script += Press(1560, "Down");              // Save
    script += Press(1600, "Return");
    script += Press(1700, "Up");      // the new slot after the saves
    script += Press(1800, "Return");  // the name entry
    script += TypeName(2000, "Ann");
    return script + Press(2400, "Return");  // the saved message
}

// A whole round through the menus by the keyboard: a new game saved as
// "Ann"; Escape, Quit to the title, Yes; at the title Load, the save just
// made (the newest), Yes: play resumes in the hall. The hall's level code
// has made its first checkpoint (intro 2, at 150, 50 of the hall) hers
// before the save, which names it: she resumes there, the hall's instances
// restored from the save.
TEST(ShellDeathTest, ARoundOfNewGameSaveQuitAndLoad) {
    std::string script = NewGameSavedAsAnn();
    script += Press(2700, "Escape");
    for (int32_t i = 0; i < 3; ++i) script += Press(2760 + 20 * i, "Down");  // Quit to the title
    script += Press(2840, "Return");
    script += Press(2900, "Return");  // Yes
    script += Press(4000, "Down");    // Load
    script += Press(4040, "Return");
    script += Press(4300, "Return");  // the save "Ann"
    script += Press(4500, "Return");  // Yes, load it
    EXPECT_EXIT(exit(RunWithSaves({"-PROFILE", "PROFILE/Profile.ZOVProfile"}, "6000", script)),
                testing::ExitedWithCode(PC_EXIT_OK),
                "Save manager: profile \"Tester\"\n(.*\n)*Main loop: state 1\n(.*\n)*"
                "Save manager: the game is saved as \"Ann\" of profile \"Tester\"\n(.*\n)*Main loop: state 6\n(.*\n)*"
                "Save manager: play starts at unit \"[^\"]*\", chapter 0\n(.*\n)*Main loop: state 2\n(.*\n)*"
                "Player state: -1 -> 33 \\(PlayerStateGroundMove\\) at \\(150\\.0, 50\\.0, [-0-9.]+\\)[^\n]*\n"
                "(.*\n)*Main loop: state 1\n");
}

// Loading from the pause menu unloads the world in play before the saved
// game starts: after "Ann" is loaded back the hall's instances are born
// again, the heroine first, and play runs on.
TEST(ShellDeathTest, LoadingFromThePauseMenuStartsTheSavedGameAfresh) {
    std::string script = NewGameSavedAsAnn();
    script += Press(2700, "Escape");
    for (int32_t i = 0; i < 2; ++i) script += Press(2760 + 20 * i, "Down");  // Load
    script += Press(2820, "Return");
    script += Press(3000, "Return");  // the save "Ann"
    script += Press(3200, "Return");  // Yes, load it
    EXPECT_EXIT(exit(RunWithSaves({"-PROFILE", "PROFILE/Profile.ZOVProfile"}, "4200", script)),
                testing::ExitedWithCode(PC_EXIT_OK),
                "Save manager: the game is saved as \"Ann\" of profile \"Tester\"\n(.*\n)*"
                "Save manager: play starts at unit \"[^\"]*\", chapter 0\n(.*\n)*"
                "Instance born: nyra, intro 1, unit 1\n(.*\n)*Instance born: crate, intro 4, unit 1\n(.*\n)*"
                "Main loop: state 1\n");
}

// At the title a new profile is made under a typed name (Profile, the row
// for a new profile after the profiles, the name entry) and play starts
// for it: back to the main menu, up to New game.
TEST(ShellDeathTest, ANewProfileTypedAtTheTitleStartsTheHall) {
    std::string script = Press(600, "Down");
    script += Press(620, "Down");  // Profile
    script += Press(640, "Return");
    script += Press(700, "Up");  // the new profile after "Tester"
    script += Press(720, "Return");
    script += TypeName(900, "Bea");
    script += Press(1300, "Escape");  // the profiles closed
    script += Press(1400, "Up");
    script += Press(1420, "Up");
    script += Press(1460, "Return");  // New game
    EXPECT_EXIT(exit(RunWithSaves({"-PROFILE", "PROFILE/Profile.ZOVProfile"}, "2400", script)),
                testing::ExitedWithCode(PC_EXIT_OK),
                "Save manager: profile \"Tester\"\n(.*\n)*Save manager: profile \"Bea\"\n(.*\n)*"
                "Main loop: state 2\n(.*\n)*Main loop: state 1\n");
}

TEST(ShellDeathTest, SecondInstanceAsksTheFirstToComeForward) {
    // The death test's child runs this body again up to the statement: only
    // the parent takes the guard.
    if (!testing::internal::InDeathTestChild()) {
        ASSERT_TRUE(HOST_AcquireInstanceLock("ZOVMUTEX"));
        HOST_TakeActivationRequest();
    }
    EXPECT_EXIT(
        {
            TempFolder folder;
            exit(RunShell(folder, "PC-W", "", ""));
        },
        testing::ExitedWithCode(PC_EXIT_ANOTHER_INSTANCE), "another instance is running");
    EXPECT_TRUE(HOST_TakeActivationRequest());
    HOST_ReleaseInstanceLock();
    EXPECT_FALSE(HOST_IsInstanceLockHeld("ZOVMUTEX"));
}

// Before the localization table exists the shell's boxes read English: here
// the box of a second start whose first instance cannot be asked to come
// forward (this process holds the guard itself).
TEST(ShellDeathTest, TheBoxOfASecondStartReadsEnglishBeforeTheTableExists) {
    EXPECT_EXIT(
        {
            TempFolder folder;
            if (!HOST_AcquireInstanceLock("ZOVMUTEX")) exit(98);
            exit(RunShell(folder, "PC-W", "", ""));
        },
        testing::ExitedWithCode(PC_EXIT_ANOTHER_INSTANCE),
        "\nOrvanta: Halcyra: Another copy of the game is already running\\.\n");
}

}  // namespace

/*
 * Runs tables of command lines through CMDLINE_HasSwitch, CMDLINE_GetPath and CMDLINE_WithoutPaths
 * and compares the answers. The three have to agree on where a word ends, what quotes hold
 * together and which word is a path, so similar lines appear in each table. Lines with option text
 * inside a path are the important ones: a save folder must not turn on an option.
 */
#include "core/util/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A switch is a whole word of the first line, whatever its case; the word
// after -SAVEGAME or -PROFILE is a path and never a switch.
TEST(CommandLineTest, SwitchesAreWholeWords) {
    struct Case {
        const char* line;
        bool setup;
        bool config;
    };
    // The joined form carries its path in the same word, so in "-savegame=-setup -config" the path
    // is "-setup" and -config still counts. In the separate form the next word is used up even
    // when it looks like a switch.
    const Case cases[] = {
        {"-setup", true, false},
        {"-SETUP -config", true, true},
        {"  -setup\t", true, false},
        {"-setupx", false, false},
        {"x-setup", false, false},
        {"\"-setup\"", true, false},
        {"-savegame /home/u/x-setup/slot.zovsave", false, false},
        {"-savegame \"/home/u/x-setup/slot 1.zovsave\"", false, false},
        {"-savegame -setup", false, false},  // a save named "-setup"
        {"-profile -setup -config", false, true},
        {"-savegame=-setup -config", false, true},
        {"\"-savegame=/a b/-setup\" -setup", true, false},
        {"-config\r\n-setup", false, true},  // the first line only
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMDLINE_HasSwitch(c.line, "-setup"), c.setup) << c.line;
        EXPECT_EQ(CMDLINE_HasSwitch(c.line, "-config"), c.config) << c.line;
    }
}

TEST(CommandLineTest, PathsAreOneWordTakenWhole) {
    struct Case {
        const char* line;
        const char* name;
        bool found;
        const char* path;  // null: none taken
    };
    // The result and the found flag answer different questions: "-setup -savegame" sets found but
    // returns false, because the option is there with no path after it. An empty quoted path and a
    // path on the second line give the same pair.
    const Case cases[] = {
        {"-SAVEGAME /a/b.ZOVSave", "-SAVEGAME", true, "/a/b.ZOVSave"},
        {"-savegame \"/a b/a-PROFILE-b/Slot 1.ZOVSave\" -setup", "-SAVEGAME", true, "/a b/a-PROFILE-b/Slot 1.ZOVSave"},
        {"-savegame \"/a b/a-PROFILE-b/Slot 1.ZOVSave\"", "-PROFILE", false, nullptr},
        {"-SAVEGAME=/a/b.ZOVSave", "-SAVEGAME", true, "/a/b.ZOVSave"},
        {"\"-SAVEGAME=/a b/c.ZOVSave\"", "-SAVEGAME", true, "/a b/c.ZOVSave"},
        {"-SAVEGAME=\"/a b/c.ZOVSave\" -setup", "-SAVEGAME", true, "/a b/c.ZOVSave"},
        {"-savegame -profile", "-SAVEGAME", true, "-profile"},
        {"-savegame -profile", "-PROFILE", false, nullptr},
        {"-setup -savegame", "-SAVEGAME", true, nullptr},
        {"-savegame \"\"", "-SAVEGAME", true, nullptr},
        {"x-savegame /a", "-SAVEGAME", false, nullptr},
        {"-savegame \"/a/unclosed", "-SAVEGAME", true, "/a/unclosed"},
        {"-savegame\n/a/b.ZOVSave", "-SAVEGAME", true, nullptr},
    };
    for (const Case& c : cases) {
        char path[64] = "untouched";
        bool found = false;
        EXPECT_EQ(CMDLINE_GetPath(c.line, c.name, path, sizeof path, &found), c.path != nullptr) << c.line;
        EXPECT_EQ(found, c.found) << c.line;
        if (c.path) {
            EXPECT_STREQ(path, c.path) << c.line;
        }
    }
    // A path that does not fit is not cut short.
    const std::string longPath = "-savegame /" + std::string(100, 'p');
    char small[64];
    bool found = false;
    // The path is 101 characters long, too many for 64 bytes, so the call fails while still
    // reporting that the option was present.
    EXPECT_FALSE(CMDLINE_GetPath(longPath.c_str(), "-SAVEGAME", small, sizeof small, &found));
    EXPECT_TRUE(found);
}

// What readers of options see: the switches without their paths.
TEST(CommandLineTest, TheLineWithoutPathsKeepsTheSwitches) {
    struct Case {
        const char* line;
        const char* kept;
    };
    // The option word stays and its path goes, in the joined form too, and the words left are
    // parted by one space.
    const Case cases[] = {
        {"-nomainmenu -savegame \"/a/-nohealth/s.zovsave\" -easycheat", "-nomainmenu -savegame -easycheat"},
        {"-profile /x-notrace/profile.zovprofile", "-profile"},
        {"\"-savegame=/a b/-nohints/s.zovsave\" -player lara", "-savegame -player lara"},
        {"  -chapter   3 ", "-chapter 3"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CMDLINE_WithoutPaths(c.line), c.kept) << c.line;
}

}  // namespace

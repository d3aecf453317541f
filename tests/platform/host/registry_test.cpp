/*
 * Exercises a registry-like settings store that keeps its keys and values in a text file,
 * settings.ini. The fixture points the layer at a temporary folder, and setting that folder again
 * drops what the layer holds, so the next open reads the file from disk. A typical test writes
 * through a created key, closes it to trigger the save, sets the folder again and checks what an
 * opened key reads back. Others plant a hand-made or unusable file first and look at the results
 * and the captured warnings. The last test leaves the fixture aside and checks how the environment
 * decides the path.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/registry.h"
#include "tests/tools/test_files.h"

namespace {

// The path that maps to the plain [CurrentUser] section. The layer replaces this whole prefix, so
// a key below it, such as the graphics one, becomes [CurrentUser\Graphics].
constexpr char kGameKey[] = "SOFTWARE\\Ostrevane\\Orvanta: Halcyra";
constexpr char kGraphicsKey[] = "SOFTWARE\\Ostrevane\\Orvanta: Halcyra\\Graphics";

// Builds the string from the byte range rather than from a C string, so NUL bytes in a damaged
// file stay in the text.
std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteTestFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Each test gets a settings folder of its own; the layer reads it afresh.
class RegistryTest : public testing::Test {
protected:
    // Runs before each test body on a new fixture object, so neither the folder nor values held
    // from an earlier test carry over.
    void SetUp() override { HOST_SetSettingsFolder(m_folder.Path().c_str()); }
    // Null gives the choice of folder back to the environment. This runs before m_folder is
    // destroyed, so the layer is not left pointing at a test's folder.
    void TearDown() override { HOST_SetSettingsFolder(nullptr); }

    // The name must match the one the layer itself uses inside the folder it is given.
    std::string SettingsFile() const { return m_folder / "settings.ini"; }

    // Writes the file and makes the layer read it at the next open.
    void UseFile(const std::string& text) {
        // The file is written before the folder is set. The path is the same as before, but
        // setting it again is what makes the layer forget the values it already read.
        WriteText(SettingsFile(), text);
        HOST_SetSettingsFolder(m_folder.Path().c_str());
    }

    // Lists whatever stands in the folder, names starting with a dot included, so a temporary left
    // by a save shows up. The order of a directory iterator is unspecified; callers compare
    // against a single entry, where order does not matter.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder m_folder;
};

// Writes one value of each type, checks the text in the file, then reads the values back from disk
// and expects the same types and contents without a warning.
TEST_F(RegistryTest, ValuesKeepTheirTypesThroughTheFile) {
    // Gathers the characters a line-based file has trouble with: backslash, quotes, the
    // separators, control characters and a two-byte UTF-8 letter. The space after \x01 also ends
    // that escape, which would otherwise take in following hex digits.
    const std::string odd = std::string("back\\slash \"quoted\" ; = : tab\tline\nreturn\r\x01 end \xC3\xA9");
    const uint8_t bytes[] = {0x00, 0xFF, 0x10, 0x7F};
    struct Dword {
        const char* name;
        uint32_t value;
        const char* line;
    };
    // Numbers are stored as signed 32-bit decimals. 0x80000000 is 2147483648 unsigned; less
    // 4294967296 it becomes -2147483648, and 0xFFFFFFFF becomes -1 the same way.
    const Dword dwords[] = {
        {"Zero", 0, "Zero = 0"},
        {"CameraYInverted", 0xFFFFFFFFu, "CameraYInverted = -1"},
        {"Large", 0x80000000u, "Large = -2147483648"},
        {"MusicVolume", 128, "MusicVolume = 128"},
    };
    struct Text {
        const char* name;
        std::string value;
    };
    // "Digits" holds the string 10, which must come back as a string. An unquoted 10 in the file
    // would read as a number, so the quotes carry the type.
    const Text texts[] = {{"Empty", ""}, {"Gamepad", "Disabled"}, {"Digits", "10"}, {"Odd", odd}};

    HostRegKey key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    ASSERT_NE(key, 0u);
    for (const Dword& d : dwords) EXPECT_TRUE(HOST_RegWriteDword(key, d.name, d.value));
    for (const Text& t : texts) EXPECT_TRUE(HOST_RegWriteString(key, t.name, t.value.c_str()));
    EXPECT_TRUE(HOST_RegWriteBinary(key, "Bytes", bytes, sizeof bytes));
    // A length of zero is a valid value of its own, not a failure or a deletion; the read below
    // expects it back with length 0.
    EXPECT_TRUE(HOST_RegWriteBinary(key, "NoBytes", bytes, 0));
    // Closing a written key is where the save reports its outcome, so the result is checked before
    // the file is looked at.
    EXPECT_TRUE(HOST_RegCloseKey(key));

    const std::string file = ReadText(SettingsFile());
    EXPECT_NE(file.find("[CurrentUser]\n"), std::string::npos) << file;
    // The newline in the searched text pins the end of the line; without it "MusicVolume = 128"
    // would also match a longer number such as 1280.
    for (const Dword& d : dwords) EXPECT_NE(file.find(std::string(d.line) + "\n"), std::string::npos) << d.line;
    EXPECT_NE(file.find("Gamepad = \"Disabled\"\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Bytes = hex:00ff107f\n"), std::string::npos) << file;

    // Without this the reads below could be answered from memory and would prove nothing about the
    // file.
    HOST_SetSettingsFolder(m_folder.Path().c_str());
    testing::internal::CaptureStderr();
    key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
    ASSERT_NE(key, 0u);
    for (const Dword& d : dwords) {
        // A number none of the cases uses, so a read that answers true without storing anything is
        // noticed.
        uint32_t value = 1234;
        EXPECT_TRUE(HOST_RegReadDword(key, d.name, &value)) << d.name;
        EXPECT_EQ(value, d.value) << d.name;
    }
    for (const Text& t : texts) {
        char buffer[128];
        EXPECT_TRUE(HOST_RegReadString(key, t.name, buffer, sizeof buffer)) << t.name;
        EXPECT_EQ(std::string(buffer), t.value) << t.name;
    }
    uint8_t read[8] = {};
    uint32_t length = 99;
    EXPECT_TRUE(HOST_RegReadBinary(key, "Bytes", read, sizeof read, &length));
    EXPECT_EQ(length, sizeof bytes);
    EXPECT_EQ(memcmp(read, bytes, sizeof bytes), 0);
    // The length still holds 4 from the read above, so the check for 0 proves that an empty value
    // sets it too.
    EXPECT_TRUE(HOST_RegReadBinary(key, "NoBytes", read, sizeof read, &length));
    EXPECT_EQ(length, 0u);
    HOST_RegCloseKey(key);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// How hand-written value texts read as each type: a value of another type
// fails with a warning and leaves the caller's value alone.
// A settings file linked to one kept elsewhere stays a link, and the file it
// names takes the new values.
TEST_F(RegistryTest, ALinkedSettingsFileStaysALink) {
    TempFolder elsewhere;
    const std::string kept = elsewhere / "settings.ini";
    // "Linked" is not in this text, so finding it here later proves that the save went through the
    // link.
    WriteText(kept, "[CurrentUser]\nHints = 0\n");
    ASSERT_EQ(symlink(kept.c_str(), SettingsFile().c_str()), 0);
    HOST_SetSettingsFolder(m_folder.Path().c_str());
    const HostRegKey key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    EXPECT_TRUE(HOST_RegWriteDword(key, "Linked", 7));
    EXPECT_TRUE(HOST_RegCloseKey(key));
    HOST_SetSettingsFolder(m_folder.Path().c_str());
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(lstat(SettingsFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(ReadText(kept).find("Linked"), std::string::npos) << ReadText(kept);
    // The link is the one entry expected. A temporary left beside it would raise the count.
    EXPECT_EQ(FolderEntries().size(), 1u);
}

// Each case writes a file with one value, reads it as one type, and checks the result, the warning
// and the caller's variables together.
TEST_F(RegistryTest, ValueTextDecidesTheType) {
    enum Kind { AS_DWORD, AS_STRING, AS_BINARY };
    // dword is compared for successful number reads, and string for successful string and binary
    // reads. Failing cases use neither, as their reads must leave the sentinels in place.
    struct Case {
        const char* text;
        Kind kind;
        bool ok;
        uint32_t dword;
        const char* string;
    };
    // Numbers from -2147483648 to 4294967295 are accepted, so -1 and 4294967295 give the same
    // bits. One past either end fails, and 4294967296 does not turn into a string instead.
    // Unquoted words are strings, with ; and # kept as part of them. Unknown or incomplete escapes
    // such as \q and \x4 stay as written. Hex takes both letter cases and commas, but "0g" has a
    // bad digit and "abc" half a byte.
    const Case cases[] = {
        {"10", AS_DWORD, true, 10, nullptr},
        {"-1", AS_DWORD, true, 0xFFFFFFFFu, nullptr},
        {"+7", AS_DWORD, true, 7, nullptr},
        {"0x1F", AS_DWORD, true, 31, nullptr},
        {"4294967295", AS_DWORD, true, 0xFFFFFFFFu, nullptr},
        {"4294967296", AS_DWORD, false, 0, nullptr},
        {"-2147483649", AS_DWORD, false, 0, nullptr},
        {"10", AS_STRING, false, 0, nullptr},
        {"4294967296", AS_STRING, false, 0, nullptr},
        {"\"10\"", AS_DWORD, false, 0, nullptr},
        {"\"10\"", AS_STRING, true, 0, "10"},
        {"Disabled", AS_STRING, true, 0, "Disabled"},
        {"Disabled", AS_DWORD, false, 0, nullptr},
        {"ten", AS_DWORD, false, 0, nullptr},
        {"1.5", AS_DWORD, false, 0, nullptr},
        {"a ; b # c", AS_STRING, true, 0, "a ; b # c"},
        {"\"two  spaces \"", AS_STRING, true, 0, "two  spaces "},
        {"\"\\q\\x4\"", AS_STRING, true, 0, "\\q\\x4"},
        {"hex:0A,ff", AS_BINARY, true, 0, "\x0A\xFF"},
        {"hex:0g", AS_BINARY, false, 0, nullptr},
        {"hex:abc", AS_BINARY, false, 0, nullptr},
        {"hex:00", AS_DWORD, false, 0, nullptr},
        {"12", AS_BINARY, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " read as " + std::to_string(c.kind));
        UseFile(std::string("[CurrentUser]\nValue = ") + c.text + "\n");
        // Capturing starts before the open, because the open is what reads the file; a warning
        // from loading or from the typed read both count.
        testing::internal::CaptureStderr();
        const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
        ASSERT_NE(key, 0u);
        // The sentinels 555 and "untouched" show whether a refused read wrote to the caller's
        // variables.
        uint32_t dword = 555;
        char text[32] = "untouched";
        uint8_t bytes[8] = {};
        uint32_t length = 0;
        bool ok = false;
        if (c.kind == AS_DWORD) ok = HOST_RegReadDword(key, "Value", &dword);
        if (c.kind == AS_STRING) ok = HOST_RegReadString(key, "Value", text, sizeof text);
        if (c.kind == AS_BINARY) ok = HOST_RegReadBinary(key, "Value", bytes, sizeof bytes, &length);
        HOST_RegCloseKey(key);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(warnings, "");
            if (c.kind == AS_DWORD) {
                EXPECT_EQ(dword, c.dword);
            } else if (c.kind == AS_STRING) {
                EXPECT_STREQ(text, c.string);
            } else {
                // The expected side is a C string and ends at its first NUL, so a binary case
                // added to the table must not contain a zero byte. The length on the left makes a
                // missing or extra byte fail.
                EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), c.string);
            }
        } else {
            // rfind with position 0 can match just at the start, so this asks that the output
            // begins with the warning.
            EXPECT_EQ(warnings.rfind("WARNING: ", 0), 0u) << warnings;
            EXPECT_NE(warnings.find("Value"), std::string::npos) << warnings;
            EXPECT_EQ(dword, 555u);
            EXPECT_STREQ(text, "untouched");
        }
    }
}

// "abcd" needs five bytes with its terminator. The four-byte buffer is refused and keeps "xyz"
// instead of receiving a shortened "abc", while the five-byte one is filled exactly.
TEST_F(RegistryTest, StringsLongerThanTheBufferAreRefusedWhole) {
    UseFile("[CurrentUser]\nName = \"abcd\"\n");
    const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
    char small[4] = "xyz";
    char exact[5];
    testing::internal::CaptureStderr();
    EXPECT_FALSE(HOST_RegReadString(key, "Name", small, sizeof small));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING: "), std::string::npos);
    EXPECT_STREQ(small, "xyz");
    EXPECT_TRUE(HOST_RegReadString(key, "Name", exact, sizeof exact));
    EXPECT_STREQ(exact, "abcd");
    HOST_RegCloseKey(key);
}

// Files the layer cannot use give the installation values only, with a
// warning, and never stop the program.
TEST_F(RegistryTest, UnusableFilesGiveDefaultsAndAWarning) {
    // The warning text tells the three situations apart, so a folder in the file's place must not
    // be reported as a missing file.
    struct Case {
        const char* what;
        int kind;  // 0 missing, 1 a folder in its place, 2 garbage
        const char* warning;
    };
    const Case cases[] = {
        {"missing", 0, "no settings file"},
        {"a folder", 1, "cannot read the settings file"},
        {"garbage", 2, "is not a setting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // The folder case leaves a directory with contents behind, which a plain remove would
        // refuse. The error code form keeps a failed removal from throwing.
        std::filesystem::remove_all(SettingsFile(), ignored);
        // Creating a folder below the settings path makes settings.ini itself a directory, and a
        // non-empty one.
        if (c.kind == 1) std::filesystem::create_directories(SettingsFile() + "/inside");
        if (c.kind == 2) {
            // The literal is split after \x7F because a hex escape takes in all hex digits that
            // follow; joined up, the E of ELF would become part of it.
            const char garbage[] =
                "\x7F"
                "ELF\x01\x02\n\x00\x00 binary\n;x\n";
            // The explicit size keeps the NUL bytes inside the text and drops just the terminator.
            // Built from the pointer alone, the string would stop at the first NUL.
            WriteText(SettingsFile(), std::string(garbage, sizeof garbage - 1));
        }
        HOST_SetSettingsFolder(m_folder.Path().c_str());

        testing::internal::CaptureStderr();
        // None of the three files yields a user section, so the key does not exist and opening it
        // answers 0.
        EXPECT_EQ(HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey), 0u);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warnings.rfind("WARNING: ", 0), 0u) << warnings;
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;

        // The machine key opens without a usable file because its installation values are built
        // in. This is what lets the game start with defaults.
        const HostRegKey machine = HOST_RegOpenKey(HOST_REG_LOCAL_MACHINE, kGameKey);
        ASSERT_NE(machine, 0u);
        uint32_t fullInstall = 0;
        char language[32] = {};
        EXPECT_TRUE(HOST_RegReadDword(machine, "FullInstall", &fullInstall));
        EXPECT_TRUE(HOST_RegReadString(machine, "LanguageString", language, sizeof language));
        EXPECT_EQ(fullInstall, 1u);
        EXPECT_STREQ(language, "English");
        HOST_RegCloseKey(machine);
    }
}

// A settings file that is no regular file is refused at once: opening a pipe
// would wait for a writer that never comes.
TEST_F(RegistryTest, ASettingsFileThatIsAPipeIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(SettingsFile().c_str(), 0600), 0);
    HOST_SetSettingsFolder(m_folder.Path().c_str());
    // Should the layer wait on the pipe anyway, a writer comes and goes so the
    // test fails instead of hanging.
    const std::string pipe = SettingsFile();
    // The child stands by as the late writer while the parent does the open under test. The path
    // was copied into a string beforehand, so the child needs nothing from the fixture.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // 300 * 1000 * 1000 nanoseconds is 0.3 seconds, time enough for the parent to reach its
        // open first.
        const timespec delay = {0, 300 * 1000 * 1000};
        nanosleep(&delay, nullptr);
        // A non-blocking open for writing fails at once when nobody has the pipe open for reading,
        // so the child does not hang in the expected case. If the layer is waiting, the open
        // succeeds and releases it, and the close then gives it end of file.
        const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        // _exit leaves without running the test runner's exit handlers or flushing its copied
        // output buffers a second time.
        _exit(0);
    }
    testing::internal::CaptureStderr();
    const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
    const std::string warnings = testing::internal::GetCapturedStderr();
    // Collects the child so that no zombie is left. The wait comes after the capture has ended and
    // lasts at most about the child's delay.
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(warnings.rfind("WARNING: cannot read the settings file", 0), 0u) << warnings;
    const HostRegKey machine = HOST_RegOpenKey(HOST_REG_LOCAL_MACHINE, kGameKey);
    uint32_t fullInstall = 0;
    EXPECT_TRUE(HOST_RegReadDword(machine, "FullInstall", &fullInstall));
    EXPECT_EQ(fullInstall, 1u);
    HOST_RegCloseKey(machine);
}

// A damaged line stays one line: the values after it stay in the key they
// are written under, the value on it is not cut short, and no part of it
// reads as a setting of its own.
TEST_F(RegistryTest, DamagedLinesKeepToThemselves) {
    // Built by count, since a string made from the literal "\0" would be empty.
    const std::string nul(1, '\0');
    // sizeof counts the terminator, so it is 8 for "Junk = " and cap holds 65528 characters. With
    // the seven of the prefix the line reaches 65535. A reader that takes lines in 64 KB pieces
    // would cut right there and see what follows as a line of its own.
    const std::string cap(65536 - sizeof "Junk = ", 'y');  // the line so far fills 64 KB less one
    struct Case {
        const char* what;
        std::string line;
        size_t junkLength;  // 0: not checked
    };
    // The added lengths are those of the tails: "Hints = 7" has 9 characters and the section text
    // 22, giving values of 65537 and 65550 that must come back whole.
    const Case cases[] = {
        {"a NUL byte inside a value", "Junk = a" + nul + "b", 0},
        {"a line of NUL bytes", nul + nul + nul, 0},
        {"a NUL byte in a name", "Ju" + nul + "nk = 1", 0},
        {"a line longer than 64 KB", "Junk = " + std::string(70000, 'y'), 70000},
        {"a setting inside a long line", "Junk = " + cap + "Hints = 7", cap.size() + 9},
        {"a section inside a long line", "Junk = " + cap + "[CurrentUser\\Graphics]", cap.size() + 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged line stands between two sections. Marker must land in the graphics key after
        // it, which fails if the damage swallows the next header.
        UseFile("[CurrentUser]\n" + c.line + "\n[CurrentUser\\Graphics]\nMarker = 1\n");
        testing::internal::CaptureStderr();
        const HostRegKey graphics = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGraphicsKey);
        const HostRegKey user = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
        EXPECT_NE(graphics, 0u);
        EXPECT_NE(user, 0u);
        uint32_t value = 0;
        EXPECT_TRUE(HOST_RegReadDword(graphics, "Marker", &value));
        EXPECT_EQ(value, 1u);
        // Marker here would mean the graphics header was lost; Hints would mean the tail of the
        // long line was read as a setting.
        EXPECT_FALSE(HOST_RegReadDword(user, "Marker", &value));
        EXPECT_FALSE(HOST_RegReadDword(user, "Hints", &value));
        if (c.junkLength) {
            // One more than the expected length leaves room for the terminator, as a string that
            // does not fit is refused.
            std::vector<char> junk(c.junkLength + 1);
            EXPECT_TRUE(HOST_RegReadString(user, "Junk", junk.data(), uint32_t(junk.size())));
            EXPECT_EQ(strlen(junk.data()), c.junkLength);
        }
        HOST_RegCloseKey(graphics);
        HOST_RegCloseKey(user);
        // These warnings are not checked, but the capture has to end: GoogleTest allows one stderr
        // capture at a time, and the next round starts another.
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(RegistryTest, BadLinesAreSkippedAndTheRestIsRead) {
    UseFile("Orphan = 1\n[CurrentUser]\nno equals sign here\nGood = 5\n");
    testing::internal::CaptureStderr();
    const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("line 1 is not a setting"), std::string::npos) << warnings;
    ASSERT_NE(key, 0u);
    uint32_t value = 0;
    EXPECT_TRUE(HOST_RegReadDword(key, "Good", &value));
    EXPECT_EQ(value, 5u);
    HOST_RegCloseKey(key);
}

TEST_F(RegistryTest, MachineValuesAreReadOnlyAndTheFileMayOverrideThem) {
    // The machine root gives out no key for writing, not even for a path that can be opened for
    // reading.
    EXPECT_EQ(HOST_RegCreateKey(HOST_REG_LOCAL_MACHINE, kGameKey), 0u);

    // Saving user values writes no machine section of defaults.
    HostRegKey user = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    HOST_RegWriteDword(user, "Hints", 1);
    ASSERT_TRUE(HOST_RegCloseKey(user));
    EXPECT_EQ(ReadText(SettingsFile()).find("LocalMachine"), std::string::npos);

    // Overrides one of the two machine values. The other must still come from the defaults, so the
    // file is merged value by value and does not replace the whole key.
    UseFile("[LocalMachine]\nFullInstall = 0\n\n[CurrentUser]\nHints = 1\n");
    const HostRegKey machine = HOST_RegOpenKey(HOST_REG_LOCAL_MACHINE, kGameKey);
    // Starts at the opposite of the override, so a read that stores nothing cannot pass for 0.
    uint32_t fullInstall = 1;
    char language[32] = {};
    EXPECT_TRUE(HOST_RegReadDword(machine, "FullInstall", &fullInstall));
    EXPECT_TRUE(HOST_RegReadString(machine, "LanguageString", language, sizeof language));
    EXPECT_EQ(fullInstall, 0u);
    EXPECT_STREQ(language, "English");
    HOST_RegCloseKey(machine);

    // The override survives the game's next save; the default stays unwritten.
    user = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    // The value has to differ from the 1 in the file: writing an equal value does not cause a
    // save, and the check below would then look at the old text.
    HOST_RegWriteDword(user, "Hints", 0);
    ASSERT_TRUE(HOST_RegCloseKey(user));
    const std::string file = ReadText(SettingsFile());
    EXPECT_NE(file.find("[LocalMachine]\nFullInstall = 0\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("LanguageString"), std::string::npos) << file;
}

TEST_F(RegistryTest, KeysMapToSectionsWhateverTheirCase) {
    struct Case {
        HostRegRoot root;
        const char* path;
        const char* section;
    };
    // Paths under the game's key lose that prefix. A path elsewhere keeps its full length after
    // CurrentUser, so "SOFTWARE\Other" becomes [CurrentUser\SOFTWARE\Other].
    const Case cases[] = {
        {HOST_REG_CURRENT_USER, kGameKey, "[CurrentUser]"},
        {HOST_REG_CURRENT_USER, kGraphicsKey, "[CurrentUser\\Graphics]"},
        {HOST_REG_CURRENT_USER, "SOFTWARE\\Ostrevane\\Orvanta: Halcyra\\Input\\028e045e-0000-0000-0000-504944564944",
         "[CurrentUser\\Input\\028e045e-0000-0000-0000-504944564944]"},
        {HOST_REG_CURRENT_USER, "SOFTWARE\\Other", "[CurrentUser\\SOFTWARE\\Other]"},
    };
    for (const Case& c : cases) {
        const HostRegKey key = HOST_RegCreateKey(c.root, c.path);
        ASSERT_NE(key, 0u) << c.path;
        HOST_RegWriteDword(key, "Marker", 1);
        ASSERT_TRUE(HOST_RegCloseKey(key));
    }
    // A key without values exists too.
    ASSERT_TRUE(HOST_RegCloseKey(HOST_RegCreateKey(HOST_REG_CURRENT_USER, "SOFTWARE\\Empty")));
    const std::string file = ReadText(SettingsFile());
    for (const Case& c : cases) EXPECT_NE(file.find(std::string(c.section) + "\n"), std::string::npos) << file;

    // From here on the keys come from the file, which proves that the section names lead back to
    // the same paths.
    HOST_SetSettingsFolder(m_folder.Path().c_str());
    for (const Case& c : cases) {
        const HostRegKey reopened = HOST_RegOpenKey(c.root, c.path);
        uint32_t marker = 0;
        EXPECT_TRUE(HOST_RegReadDword(reopened, "Marker", &marker)) << c.path;
        HOST_RegCloseKey(reopened);
    }
    // The key holds no values, so its section header is the sole trace of it in the file; reading
    // the header must be enough to bring it back.
    const HostRegKey empty = HOST_RegOpenKey(HOST_REG_CURRENT_USER, "SOFTWARE\\Empty");
    EXPECT_NE(empty, 0u);
    HOST_RegCloseKey(empty);
    // Both the path and the value name below differ in case from what was written, and must still
    // find the same entry.
    const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, "software\\OSTREVANE\\orvanta: halcyra\\graphics");
    uint32_t marker = 0;
    EXPECT_TRUE(HOST_RegReadDword(key, "marker", &marker));
    EXPECT_EQ(marker, 1u);
    HOST_RegCloseKey(key);
    // Opening a key that is not there answers 0 and, unlike creating, does not make it.
    EXPECT_EQ(HOST_RegOpenKey(HOST_REG_CURRENT_USER, "SOFTWARE\\Ostrevane\\Orvanta: Halcyra\\Missing"), 0u);
    // A ] closes a section header in the file, so a path containing one is refused at creation.
    EXPECT_EQ(HOST_RegCreateKey(HOST_REG_CURRENT_USER, "SOFTWARE\\Bad]Name"), 0u);
}

// A key of any path length reads back from the file with its own values.
TEST_F(RegistryTest, LongKeyPathsKeepTheirValues) {
    // The lengths step past several plausible buffer sizes; the last gives a header line longer
    // than 64 KB.
    for (const size_t length : {size_t(150), size_t(300), size_t(5000), size_t(70000)}) {
        SCOPED_TRACE(length);
        const std::string path = "SOFTWARE\\Other\\" + std::string(length, 'k');
        HOST_SetSettingsFolder(m_folder.Path().c_str());
        HostRegKey key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
        // Makes sure the plain user section exists, so the check below has a neighbour into which
        // Marker could wrongly fall.
        HOST_RegWriteDword(key, "Hints", 1);
        ASSERT_TRUE(HOST_RegCloseKey(key));
        key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, path.c_str());
        ASSERT_NE(key, 0u);
        HOST_RegWriteDword(key, "Marker", 1);
        ASSERT_TRUE(HOST_RegCloseKey(key));

        HOST_SetSettingsFolder(m_folder.Path().c_str());
        key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, path.c_str());
        const HostRegKey user = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
        uint32_t marker = 0;
        EXPECT_NE(key, 0u);
        EXPECT_TRUE(HOST_RegReadDword(key, "Marker", &marker));
        // If the long header were cut or not recognised as a section, Marker would be read as
        // belonging to the section before it.
        EXPECT_FALSE(HOST_RegReadDword(user, "Marker", &marker));
        HOST_RegCloseKey(key);
        HOST_RegCloseKey(user);
    }
}

// Keys and values are found by name however many the file holds: a file
// with a few hundred thousand of each reads in time proportional to its
// length, and names met again in another case still join the first.
TEST_F(RegistryTest, LargeFilesReadWhole) {
    // Used once for the number of sections and once for the values inside a single section, so a
    // slow search in either shows as a very long run.
    constexpr int kCount = 200000;
    std::string file;
    for (int i = 0; i < kCount; ++i)
        file += "[CurrentUser\\Key" + std::to_string(i) + "]\nValue = " + std::to_string(i) + "\n";
    file += "[CurrentUser\\Many]\n";
    for (int i = 0; i < kCount; ++i) file += "Name" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    // Reopens Key7 in another case. "later" is new there, while VALUE meets the existing Value and
    // replaces its 7 with 70.
    file += "[currentuser\\KEY7]\nlater = 1\nVALUE = 70\n";
    UseFile(file);

    const auto open = [](const char* subkey) {
        // The joined path is a temporary that lives until the call has returned, so its c_str()
        // stays valid for the open.
        return HOST_RegOpenKey(HOST_REG_CURRENT_USER, (std::string(kGameKey) + "\\" + subkey).c_str());
    };
    struct Case {
        const char* subkey;
        const char* name;
        uint32_t value;
    };
    const Case cases[] = {
        {"Key0", "Value", 0},  {"KEY123456", "value", 123456}, {"key199999", "Value", 199999},
        {"Key7", "Value", 70},  // the later line wins
        {"Key7", "Later", 1},  {"Many", "Name0", 0},           {"Many", "name199999", 199999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subkey << " " << c.name);
        const HostRegKey key = open(c.subkey);
        ASSERT_NE(key, 0u);
        uint32_t value = 0;
        EXPECT_TRUE(HOST_RegReadDword(key, c.name, &value));
        EXPECT_EQ(value, c.value);
        HOST_RegCloseKey(key);
    }
    // A value met again keeps its place and its first spelling.
    const HostRegKey key = open("Key7");
    char name[16];
    // Value is first because it was met in the original Key7 section, although "later" stands
    // before VALUE in the reopened one. The null type pointer asks for the name alone.
    ASSERT_TRUE(HOST_RegEnumValue(key, 0, name, sizeof name, nullptr));
    EXPECT_STREQ(name, "Value");
    ASSERT_TRUE(HOST_RegEnumValue(key, 1, name, sizeof name, nullptr));
    EXPECT_STREQ(name, "later");
    // Just two entries exist: the respelled VALUE did not add a third.
    EXPECT_FALSE(HOST_RegEnumValue(key, 2, name, sizeof name, nullptr));
    HOST_RegCloseKey(key);
    // Keys run from 0 to 199999, so this is the first number past the end.
    EXPECT_EQ(open("Key200000"), 0u);
}

// A settings file larger than any the game writes (16 MB) is not read; the
// game runs on its defaults and leaves the file as it is until a setting it
// wrote changes. The file here is sparse: a valid head, then NUL bytes.
TEST_F(RegistryTest, AFileLargerThanAnyTheGameWritesIsKeptUnread) {
    const std::string head = "[CurrentUser]\nHints = 0\n";
    struct Case {
        off_t size;
        bool read;
    };
    // The limit itself, 16 << 20 or 16777216 bytes, is still read, and one byte more is not. The
    // cast comes before the shift so that it is done in off_t.
    const Case cases[] = {{off_t(16) << 20, true}, {(off_t(16) << 20) + 1, false}, {off_t(1) << 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        WriteText(SettingsFile(), head);
        // Here truncate lengthens the file. The added part reads as NUL bytes without being
        // stored, which keeps the 1 GB case cheap.
        ASSERT_EQ(truncate(SettingsFile().c_str(), c.size), 0);
        HOST_SetSettingsFolder(m_folder.Path().c_str());
        testing::internal::CaptureStderr();
        HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
        const std::string warnings = testing::internal::GetCapturedStderr();
        // 7 is neither the value in the file nor one written later, so it shows that a failed read
        // left the variable alone.
        uint32_t hints = 7;
        EXPECT_EQ(HOST_RegReadDword(key, "Hints", &hints), c.read);
        EXPECT_EQ(hints, c.read ? 0u : 7u);
        // Both sides are booleans: the warning must be absent when the file is read and present
        // when it is not.
        EXPECT_EQ(warnings.find("is not read") == std::string::npos, c.read) << warnings;
        HOST_RegCloseKey(key);
        if (c.read) continue;

        // The game's writes of what it runs on leave the file alone, the
        // second time too.
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass gives the layer the values the game runs on, and the second repeats
            // them. Neither may count as a change, though the closes still report success.
            key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
            HOST_RegWriteDword(key, "Hints", 1);
            HOST_RegWriteString(key, "Gamepad", "Disabled");
            EXPECT_TRUE(HOST_RegCloseKey(key));
            const HostRegKey graphics = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGraphicsKey);
            HOST_RegWriteBinary(graphics, "Settings", "\x01\x02", 2);
            EXPECT_TRUE(HOST_RegCloseKey(graphics));
            // The size is enough to show a save here, since the few values written would make a
            // far smaller file.
            EXPECT_EQ(std::filesystem::file_size(SettingsFile()), uint64_t(c.size)) << "pass " << pass;
        }
        // Reads back the head alone; loading the whole file would take up to 1 GB of memory.
        std::vector<uint8_t> start(head.size());
        FILE* file = fopen(SettingsFile().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(fread(start.data(), 1, start.size(), file), start.size());
        fclose(file);
        EXPECT_EQ(std::string(start.begin(), start.end()), head);

        // A changed setting is written, with the rest the game holds.
        key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
        // Hints was written as 1 above, so 0 is a real change and this close must save.
        HOST_RegWriteDword(key, "Hints", 0);
        EXPECT_TRUE(HOST_RegCloseKey(key));
        const std::string written = ReadText(SettingsFile());
        // The large file held its length in NUL bytes; a size below 1000 shows it was replaced
        // rather than written into.
        EXPECT_LT(written.size(), 1000u);
        EXPECT_NE(written.find("[CurrentUser]\nHints = 0\nGamepad = \"Disabled\"\n"), std::string::npos) << written;
        // The graphics key was not touched by this last change, yet it is saved too, because the
        // file is written from everything the layer holds.
        EXPECT_NE(written.find("[CurrentUser\\Graphics]\nSettings = hex:0102\n"), std::string::npos) << written;
    }
}

TEST_F(RegistryTest, ValuesEnumerateInFileOrderWithTheirTypes) {
    // Broken is a number out of range. It has no readable type, but it keeps its place in the
    // enumeration and is reported as invalid instead of being skipped.
    UseFile("[CurrentUser\\Input]\n5 = \"144,146\"\nA2 = 3\nInverted = hex:01\nBroken = 99999999999\n");
    const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, "SOFTWARE\\Ostrevane\\Orvanta: Halcyra\\Input");
    struct Expected {
        const char* name;
        HostRegType type;
    };
    const Expected expected[] = {
        {"5", HOST_REG_STRING}, {"A2", HOST_REG_DWORD}, {"Inverted", HOST_REG_BINARY}, {"Broken", HOST_REG_INVALID}};
    char name[16];
    HostRegType type;
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(HOST_RegEnumValue(key, i, name, sizeof name, &type));
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_EQ(type, expected[i].type) << name;
    }
    // An index past the last value answers false, which is how a caller finds the end.
    EXPECT_FALSE(HOST_RegEnumValue(key, 4, name, sizeof name, &type));
    EXPECT_FALSE(HOST_RegEnumValue(key, 2, name, 8, &type));  // "Inverted" needs 9
    HOST_RegCloseKey(key);
}

TEST_F(RegistryTest, WritesNeedAKeyForWritingAndAStorableName) {
    UseFile("[CurrentUser]\nHints = 1\n");
    const HostRegKey reading = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
    // A key from open is for reading; writing needs one from create, even when the value already
    // exists.
    EXPECT_FALSE(HOST_RegWriteDword(reading, "Hints", 0));
    HOST_RegCloseKey(reading);

    const HostRegKey key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    testing::internal::CaptureStderr();
    // A line of the file could not give these names back: an equals sign would end the name early,
    // a bracket or comment sign at the front changes what the line is, outer spaces are lost and a
    // newline splits it. A space inside a name does no harm, as the write below shows.
    for (const char* name : {"", "a=b", "a:b", "[x", " lead", "trail ", ";comment", "#comment", "two\nlines"})
        EXPECT_FALSE(HOST_RegWriteDword(key, name, 1)) << name;
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(HOST_RegWriteDword(key, "Inner space", 1));
    EXPECT_TRUE(HOST_RegCloseKey(key));
    EXPECT_FALSE(HOST_RegWriteDword(key, "Hints", 0));  // closed
}

// Whatever stops a save, the settings file on disk is the old one, whole,
// and no temporary is left beside it.
TEST_F(RegistryTest, FailedSavesLeaveTheOldFileWhole) {
    const std::string old = "[CurrentUser]\nHints = 1\nGamepad = \"Disabled\"\n";
    UseFile(old);

    // The file system refuses the temporary file's bytes part way through.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Lowering the soft limit alone allows it to be raised again afterwards. The 4000-character
    // value cannot fit in 1024 bytes, so the save fails midway.
    small.rlim_cur = 1024;  // room for the warning in the captured output
    // The default action of SIGXFSZ ends the process. Ignored, the signal lets the write fail with
    // an error the layer can report.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    HostRegKey key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    HOST_RegWriteString(key, "Gamepad", std::string(4000, 'x').c_str());
    // The limit applies to every file the process writes, so it is set right before the close,
    // after the setup is done.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool written = HOST_RegCloseKey(key);
    // The limit is restored before the signal handler: in the other order, a write in between
    // could still raise SIGXFSZ with its default action. Both come before the checks, so a failure
    // can be reported normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_EQ(warnings.rfind("WARNING: cannot write the settings file", 0), 0u) << warnings;
    EXPECT_EQ(ReadText(SettingsFile()), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});

    // The finished temporary cannot take the file's place.
    std::filesystem::remove(SettingsFile());
    // A directory that is not empty cannot be replaced by renaming a file onto it, so this save
    // fails at its last step instead of while writing.
    std::filesystem::create_directories(SettingsFile() + "/inside");
    HOST_SetSettingsFolder(m_folder.Path().c_str());
    testing::internal::CaptureStderr();
    key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    HOST_RegWriteDword(key, "Hints", 0);
    EXPECT_FALSE(HOST_RegCloseKey(key));
    warnings = testing::internal::GetCapturedStderr();
    // Searched anywhere in the output, since the directory in the file's place can bring a warning
    // about reading before the one about writing.
    EXPECT_NE(warnings.find("WARNING: cannot write the settings file"), std::string::npos) << warnings;
    // The entry left is the directory itself; the finished temporary must have been removed after
    // the failed move.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});

    // No folder can be made for the file.
    const std::string blocked = m_folder / "blocked";
    // A regular file stands where a parent folder would be needed, so creating "deeper" below it
    // cannot succeed. The last check makes sure it was not replaced to make room.
    WriteText(blocked, "a file, not a folder");
    HOST_SetSettingsFolder((blocked + "/deeper").c_str());
    testing::internal::CaptureStderr();
    key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    HOST_RegWriteDword(key, "Hints", 0);
    EXPECT_FALSE(HOST_RegCloseKey(key));
    warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("WARNING: cannot make the settings folder"), std::string::npos) << warnings;
    EXPECT_EQ(ReadText(blocked), "a file, not a folder");
}

TEST_F(RegistryTest, SavingMakesTheFolderAndOnlyChangesAreWritten) {
    // Neither "new" nor "deeper" exists, so the save has to create both levels.
    const std::string folder = m_folder / "new/deeper";
    HOST_SetSettingsFolder(folder.c_str());
    HostRegKey key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    HOST_RegWriteDword(key, "Hints", 1);
    ASSERT_TRUE(HOST_RegCloseKey(key));
    const std::string file = folder + "/settings.ini";
    ASSERT_TRUE(std::filesystem::exists(file));

    // Writing the same values again leaves the file untouched.
    WriteText(file, ReadText(file) + "; a note of the user's\n");
    HOST_SetSettingsFolder(folder.c_str());
    // Taken after the note was added, as the exact text that must survive. A rewrite built from
    // the stored values alone would lose the note.
    const std::string noted = ReadText(file);
    key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, kGameKey);
    HOST_RegWriteDword(key, "Hints", 1);
    // The close answers true although there is nothing to write: no change counts as success.
    ASSERT_TRUE(HOST_RegCloseKey(key));
    EXPECT_EQ(ReadText(file), noted);
}

TEST(RegistryPathTest, SettingsLiveUnderTheConfigFolder) {
    const char* savedConfig = getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate what getenv returned. The pointers are used
    // later just to tell a variable that was set from one that was not.
    const std::string keptConfig = savedConfig ? savedConfig : "";
    const char* savedHome = getenv("HOME");
    const std::string keptHome = savedHome ? savedHome : "";
    struct Case {
        const char* config;  // null: unset
        const char* home;
        const char* path;
    };
    // An unset, empty or relative XDG_CONFIG_HOME falls back to .config under HOME. The folder
    // name lacks the colon that the registry path has.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/Ostrevane/Orvanta Halcyra/settings.ini"},
        {nullptr, "/home/u", "/home/u/.config/Ostrevane/Orvanta Halcyra/settings.ini"},
        {"", "/home/u", "/home/u/.config/Ostrevane/Orvanta Halcyra/settings.ini"},
        {"relative/cfg", "/home/u", "/home/u/.config/Ostrevane/Orvanta Halcyra/settings.ini"},
    };
    for (const Case& c : cases) {
        if (c.config)
            setenv("XDG_CONFIG_HOME", c.config, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        // Makes the layer work out the path again from the environment set just above; otherwise
        // it could keep the answer of the previous case.
        HOST_SetSettingsFolder(nullptr);
        EXPECT_STREQ(HOST_GetSettingsPath(), c.path) << (c.config ? c.config : "(unset)");
    }
    // A variable that was unset is unset again, not left empty, so later tests see the environment
    // as it was.
    if (savedConfig)
        setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (savedHome)
        setenv("HOME", keptHome.c_str(), 1);
    else
        unsetenv("HOME");
    // Comes after the environment is restored, so the path of the last case does not stay in use.
    HOST_SetSettingsFolder(nullptr);
}

}  // namespace

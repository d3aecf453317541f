// The localization table: texts by number from "locals.bin" of the current
// language, its damaged forms, and the language switch through the archive.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/fatal_error.h"
#include "tests/tools/locals_table.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/ui/locals_writer.h"
#include "ui/localization.h"

namespace {

constexpr char kOutOfRange[] = "ERROR OUT OF TABLE RANGE";
constexpr char kInvalid[] = "Invalid UTF8 encoding";

TEST(LocalizationTest, TextsReadAsTheTableHoldsThem) {
    // Entry 1 has no text; entry 2 is cut short in the middle of a two-byte
    // sequence; entry 3 holds a byte that never occurs in UTF-8.
    LoadKitLocals({std::string("Start"), std::nullopt, std::string("Caf\xC3"), std::string("x\xFFy"),
                   std::string("Gr\xC3\xBC\xC3\x9F" "e")});
    struct Case {
        int number;
        const char* text;
    };
    const Case cases[] = {{0, "Start"},       {1, ""},           {2, kInvalid},    {3, kInvalid},
                          {4, "Gr\xC3\xBC\xC3\x9F" "e"}, {5, kOutOfRange}, {-1, kOutOfRange}, {1 << 20, kOutOfRange}};
    for (const Case& c : cases) EXPECT_STREQ(LOCALS_GetText(c.number), c.text) << c.number;

    LoadKitLocals(std::vector<std::optional<std::string>>{});
    for (int number : {0, 1, -1}) EXPECT_STREQ(LOCALS_GetText(number), kOutOfRange) << number;
}

// Offsets that leave the texts read as the invalid text, each with one
// warning naming its entry; the other texts of the table stay readable.
TEST(LocalizationTest, OffsetsOutsideTheTextsReadAsInvalid) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>* file);
    };
    const Case cases[] = {
        {"into the count", [](std::vector<uint8_t>* f) { LOCALSKIT_SetOffset(f, 1, 4); }},
        {"into the offset array", [](std::vector<uint8_t>* f) { LOCALSKIT_SetOffset(f, 1, kLocalsHeaderSize + 4); }},
        {"at the file's end", [](std::vector<uint8_t>* f) { LOCALSKIT_SetOffset(f, 1, uint32_t(f->size())); }},
        {"far past the file", [](std::vector<uint8_t>* f) { LOCALSKIT_SetOffset(f, 1, 0xFFFFFFF0u); }},
        // The last text loses its terminator: it runs to the end of the file.
        {"without a terminator", [](std::vector<uint8_t>* f) { f->pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = LOCALSKIT_Build(std::vector<std::string>{"first", "second"});
        c.damage(&file);
        testing::internal::CaptureStderr();
        LoadKitLocalsFile(file);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(LOCALS_GetText(0), "first");
        EXPECT_STREQ(LOCALS_GetText(1), kInvalid);
        EXPECT_NE(warnings.find("WARNING: localization text 1 "), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find("WARNING", warnings.find("WARNING") + 1), std::string::npos) << warnings;
    }
}

TEST(LocalizationDeathTest, UnreadableTablesAreFatal) {
    const std::string message = "ERROR: Could Not Load Localization Table: local.locals\\.bin";
    std::vector<uint8_t> negative = LOCALSKIT_Build(std::vector<std::string>{"a"});
    negative[4] = 0xFF, negative[5] = 0xFF, negative[6] = 0xFF, negative[7] = 0xFF;
    // Three entries claimed, room for two offsets.
    std::vector<uint8_t> cut(kLocalsHeaderSize + 8, 0);
    cut[4] = 3;
    const std::vector<uint8_t> tooShort = {1, 2, 3, 4, 5};
    const std::vector<uint8_t>* files[] = {&negative, &cut, &tooShort};
    for (const std::vector<uint8_t>* file : files)
        EXPECT_EXIT(LoadKitLocalsFile(*file), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    EXPECT_EXIT(
        {
            TempFolder empty;
            FileLoader loader(HOST_CreateFileDevice(empty.Path().c_str()));
            FILE_SetFileSystem(&loader);
            LOCALS_LoadTable();
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
}

// Tables for languages 0 to 2 in the archive, each in its language's masks;
// their text 0 names the language, text 1 is damaged so that each load
// leaves one warning behind.
class LanguageSwitchTest : public worldtest::WorldTest {
public:
    LanguageSwitchTest() {
        for (int32_t language = 0; language < 3; ++language) {
            std::vector<uint8_t> file =
                LOCALSKIT_Build(std::vector<std::string>{"language " + std::to_string(language), "x"});
            LOCALSKIT_SetOffset(&file, 1, 4);
            archive.AddData(LOCALSKIT_ArchiveName("PC-W"),
                            LOCALS_LanguageMask(language, false) | LOCALS_LanguageMask(language, true), file);
        }
        Open();
    }
    static int Loads(const std::string& output) {
        int n = 0;
        for (size_t at = output.find("localization text 1"); at != std::string::npos;
             at = output.find("localization text 1", at + 1))
            ++n;
        return n;
    }
};

TEST_F(LanguageSwitchTest, TheFirstChoiceLoadsAndTheSameChoiceDoesNotReload) {
    // A fresh program: no language chosen yet, so choosing language 0 (here
    // as -1) still switches.
    EXPECT_EXIT(
        {
            if (LOCALS_GetLanguage() != kLocalsNoLanguage || strcmp(LOCALS_GetText(0), kOutOfRange) != 0) exit(1);
            LOCALS_SetLanguage(-1);
            if (LOCALS_GetLanguage() != 0 || strcmp(LOCALS_GetText(0), "language 0") != 0) exit(2);
            exit(0);
        },
        testing::ExitedWithCode(0), "");

    LOCALS_SetLanguage(1);
    testing::internal::CaptureStderr();
    LOCALS_SetLanguage(2);
    EXPECT_STREQ(LOCALS_GetText(0), "language 2");
    EXPECT_EQ(FILE_GetFileSystem()->GetLanguageMask(), (LOCALS_GetLanguageFlag() ? 0u : 0x80000000u) | 4u);
    LOCALS_SetLanguage(2);
    EXPECT_EQ(Loads(testing::internal::GetCapturedStderr()), 1);

    LOCALS_SetLanguage(-1);
    EXPECT_EQ(LOCALS_GetLanguage(), 0);
    EXPECT_STREQ(LOCALS_GetText(0), "language 0");
}

TEST_F(LanguageSwitchTest, TheFlagSwitchesTheMaskAndReloads) {
    LOCALS_SetLanguage(1);
    const bool flag = LOCALS_GetLanguageFlag();
    testing::internal::CaptureStderr();
    LOCALS_SetLanguageFlag(!flag);
    EXPECT_EQ(FILE_GetFileSystem()->GetLanguageMask(), (flag ? 0x80000000u : 0u) | 2u);
    LOCALS_SetLanguageFlag(flag);
    EXPECT_EQ(Loads(testing::internal::GetCapturedStderr()), 2);
    EXPECT_STREQ(LOCALS_GetText(0), "language 1");
}

}  // namespace

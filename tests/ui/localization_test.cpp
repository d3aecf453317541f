// The localization table: texts by number from "locals.bin" of the current
// language, its damaged forms, and the language switch through the archive
// with what follows it to the new table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/fatal_error.h"
#include "tests/tools/locals_table.h"
#include "tests/world/progress/general_data_fixture.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/ui/locals_writer.h"
#include "ui/localization.h"
#include "ui/menus/control_bindings.h"
#include "ui/screens/screen_stack.h"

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

// Texts that live across frames while the language switches: the text
// slots (a message, the input device's name), the slots a message record
// keeps for the message below it, and the stick presets' names made from
// texts. Languages 1 and 2 each name themselves in text 0 and name "no
// device" in text 1189, the general data's text 189.
class TextsAcrossASwitchTest : public worldtest::WorldTest {
public:
    static constexpr int32_t kNoDevice = 1189;
    static constexpr int32_t kDeviceSlot = 31;
    static constexpr int32_t kMessageSlot = 18;
    TextsAcrossASwitchTest() {
        for (int32_t language = 0; language < 3; ++language) {
            std::vector<std::optional<std::string>> texts(kNoDevice + 1);
            texts[0] = "language " + std::to_string(language);
            texts[kNoDevice] = "no device " + std::to_string(language);
            archive.AddData(LOCALSKIT_ArchiveName("PC-W"),
                            LOCALS_LanguageMask(language, false) | LOCALS_LanguageMask(language, true),
                            LOCALSKIT_Build(texts));
        }
        Open();
        m_general.Install();
    }
    ~TextsAcrossASwitchTest() override {
        while (UI_GetMessageRecordCount() > 0) UI_PopMessageRecord();
        UI_ClearTextSlots();
        g_generalGameData = nullptr;
    }
    GeneralDataFixture m_general;
};

TEST_F(TextsAcrossASwitchTest, TextsFollowTheNewLanguage) {
    // Language 1 of this test's archive, whatever an earlier test chose.
    LOCALS_SetLanguage(2);
    LOCALS_SetLanguage(1);
    MENU_InitInputDevice();
    MENU_BuildStickPresets();
    ASSERT_STREQ(UI_GetTextSlotText(kDeviceSlot), "no device 1");
    ASSERT_STREQ(MENU_GetStickPreset(0)->name, "no device 1");
    static const char kOwnText[] = "not a table's";
    UI_SetTextSlot(5, LOCALS_GetText(0));
    UI_SetTextSlot(6, kOwnText);
    UI_SetTextSlot(7, LOCALS_GetText(0) + 2);  // inside a text: nothing to follow
    // The message below the next one showed the table's text.
    UI_SetTextSlot(kMessageSlot, LOCALS_GetText(0));
    UI_PushMessageRecord(nullptr, 0, nullptr, 0, nullptr, 0);
    UI_SetTextSlot(kMessageSlot, kOwnText);

    LOCALS_SetLanguage(2);
    EXPECT_STREQ(UI_GetTextSlotText(5), "language 2");
    EXPECT_EQ(UI_GetTextSlotText(6), kOwnText);
    EXPECT_STREQ(UI_GetTextSlotText(7), "");
    EXPECT_STREQ(UI_GetTextSlotText(kDeviceSlot), "no device 2");
    EXPECT_STREQ(MENU_GetStickPreset(0)->name, "no device 2");
    UI_PopMessageRecord();
    EXPECT_STREQ(UI_GetTextSlotText(kMessageSlot), "language 2");
}

}  // namespace

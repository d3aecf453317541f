// The demo's general texts: every entry its general data names is a text of
// the demo in every language, and what the menus and the heads-up display
// read through the block is one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/general_data.h"
#include "tests/tools/locals_table.h"
#include "tests/world/progress/general_data_fixture.h"
#include "tools/demo/demo_data.h"
#include "tools/ui/demo_ui.h"
#include "tools/units/general_bank.h"
#include "ui/hud/hud_text.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/list_fillers.h"
#include "world/game_tracker.h"

namespace {

constexpr char kOutOfRange[] = "ERROR OUT OF TABLE RANGE";

// The block as the demo's general bank writes it: its entries, zero beyond.
TEST(DemoGeneralTextsTest, EveryEntryOfTheBlockNamesATextInEveryLanguage) {
    const std::vector<int16_t> numbers = DEMO_GeneralBank().textNumbers;
    ASSERT_FALSE(numbers.empty());
    ASSERT_LE(numbers.size() * 2, size_t(kGeneralTextNumbersSize));
    for (int32_t language = 0; language < kDemoLanguages; ++language) {
        const std::vector<std::string> texts = DEMOUI_Texts(language);
        for (size_t entry = 0; entry < numbers.size(); ++entry) {
            if (numbers[entry] == 0) continue;
            SCOPED_TRACE("language " + std::to_string(language) + ", entry " + std::to_string(entry));
            ASSERT_GT(numbers[entry], 0);
            ASSERT_LT(size_t(numbers[entry]), texts.size());
            EXPECT_FALSE(texts[size_t(numbers[entry])].empty());
        }
    }
}

// With the demo's block and texts in place, the engine's own readers of
// general texts find texts: the prompt lines under modal hints, the names
// of the bindable controls and the name of the no-device stick preset.
class DemoGeneralTextReadersTest : public testing::Test {
protected:
    DemoGeneralTextReadersTest() {
        general.Install();
        const std::vector<int16_t> numbers = DEMO_GeneralBank().textNumbers;
        std::fill(std::begin(general.textNumbers), std::end(general.textNumbers), int16_t(0));
        std::copy(numbers.begin(), numbers.end(), general.textNumbers);
        std::vector<std::optional<std::string>> texts;
        for (const std::string& t : DEMOUI_Texts(0)) texts.push_back(t);
        LoadKitLocals(texts);
    }
    ~DemoGeneralTextReadersTest() override {
        LoadKitLocals(nullptr, 0);
        g_generalGameData = nullptr;
        g_hudText.kind = HUDTEXT_NONE;
    }
    static void ExpectAText(const char* text) {
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE(text, "");
        EXPECT_EQ(std::string(text).find(kOutOfRange), std::string::npos) << text;
    }
    GeneralDataFixture general;
};

TEST_F(DemoGeneralTextReadersTest, MenusAndTheHeadsUpDisplayReadTexts) {
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    for (int32_t kind : {HUDTEXT_PROMPT, HUDTEXT_PROMPT_BACK}) {
        SCOPED_TRACE(kind);
        g_hudText.kind = kind;
        g_hudText.RefreshPrompt();
        ExpectAText(g_hudText.promptLine);
    }
    for (int32_t i = 0; const ControlBindingEntry* entry = MENU_GetControlEntry(i); ++i) {
        SCOPED_TRACE(i);
        ExpectAText(MENU_GeneralText(entry->nameText));
    }
    MENU_BuildStickPresets();
    ASSERT_NE(MENU_GetStickPreset(0), nullptr);
    ExpectAText(MENU_GetStickPreset(0)->name);
}

}  // namespace

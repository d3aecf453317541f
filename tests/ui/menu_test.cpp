#include "ui/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "core/util/utf8_string.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/settings.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"
#include "ui/screens/screen_stack.h"

namespace {

// A scripted system input with one pad of the gamepad layout in slot 0.
class GamepadMenuTest : public testing::Test {
protected:
    // The identity text of the pad in slot 0: slot number, two zero fields,
    // "XInput" padded with zeros.
    static constexpr char kPadText[] = "00000000-0000-0000-5849-6e7075740000";

    void SetUp() override {
        HOST_SetSettingsFolder(m_folder.Path().c_str());
        INPUT_SetHostInput(&m_host);
        testing::internal::CaptureStderr();
        m_host.PlugPad(0);
        PAD_Init();
        INPUT_Rescan();
        INPUT_SelectPad(false, nullptr);
    }
    void TearDown() override {
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        g_pcSettings.Gamepad[0] = 0;
        UI_ClearTextSlots();
        testing::internal::GetCapturedStderr();
    }
    static bool PadInUse() { return INPUT_GetManager() && INPUT_GetManager()->GetPad(); }
    static void SetGamepad(const char* text) {
        snprintf(g_pcSettings.Gamepad, sizeof g_pcSettings.Gamepad, "%s", text);
    }

    TempFolder m_folder;
    FakeHostInput m_host;
};

// The pad the "Gamepad" setting names is used; any other setting leaves the
// game without a pad and says so in the setting.
TEST_F(GamepadMenuTest, SelectsThePadTheSettingNames) {
    struct Case {
        const char* setting;
        bool used;
        const char* after;
    };
    const Case cases[] = {
        {kPadText, true, kPadText},
        {"00000000-0000-0000-5849-6E7075740000", true, "00000000-0000-0000-5849-6E7075740000"},
        {"00000000-0000-0000-5849-6e70757400", true, "00000000-0000-0000-5849-6e70757400"},  // no leading zeros
        {"01000000-0000-0000-5849-6e7075740000", false, "Disabled"},                         // slot 1: not attached
        {"Disabled", false, "Disabled"},
        {"", false, "Disabled"},
    };
    const std::string padName = INPUT_GetDevice(0)->name->CStr();
    for (const Case& c : cases) {
        INPUT_SelectPad(false, nullptr);
        SetGamepad(c.setting);
        MENU_SelectGamepad();
        EXPECT_EQ(PadInUse(), c.used) << c.setting;
        EXPECT_STREQ(g_pcSettings.Gamepad, c.after) << c.setting;
        EXPECT_EQ(UI_GetTextSlot(31), c.used ? padName : std::string()) << c.setting;
    }
}

// After a rescan the chosen pad is used again while it is attached; once it
// is gone the setting says "Disabled".
TEST_F(GamepadMenuTest, RescansKeepOrDropTheChosenPad) {
    SetGamepad(kPadText);
    MENU_SelectGamepad();
    INPUT_Rescan();
    MENU_OnPadsChanged();
    EXPECT_TRUE(PadInUse());
    EXPECT_STREQ(g_pcSettings.Gamepad, kPadText);

    m_host.UnplugPad(0);
    INPUT_Rescan();
    MENU_OnPadsChanged();
    EXPECT_FALSE(PadInUse());
    EXPECT_STREQ(g_pcSettings.Gamepad, "Disabled");

    m_host.PlugPad(0);
    INPUT_Rescan();
    MENU_OnPadsChanged();
    EXPECT_FALSE(PadInUse());
}

}  // namespace

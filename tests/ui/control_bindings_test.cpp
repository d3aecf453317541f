// The controls screens' state: the chosen pad and its "Gamepad" text, the
// stick presets, the input device and preset rows, and the bindings list.
#include "ui/menus/control_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/game_variables.h"
#include "core/util/utf8_string.h"
#include "platform/host/registry.h"
#include "platform/pc/controller_mapping.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/settings.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/screens/screen_stack.h"

namespace {

// A scripted system input with one pad of the gamepad layout in slot 0.
class ControlBindingsTest : public testing::Test {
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
        UI_ClearTextSlots();
    }
    void TearDown() override {
        MENU_ChooseInputDevice(0, true);
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        g_pcSettings.Gamepad[0] = 0;
        UI_ClearTextSlots();
        GAMEVAR_Set(GV_INVERT_AXIS2, 0.0f, false);
        GAMEVAR_Set(GV_INVERT_AXIS3, 0.0f, false);
        testing::internal::GetCapturedStderr();
    }
    static bool PadInUse() { return INPUT_GetManager() && INPUT_GetManager()->GetPad(); }
    static void SetGamepad(const char* text) {
        snprintf(g_pcSettings.Gamepad, sizeof g_pcSettings.Gamepad, "%s", text);
    }
    // The analog sources 10 to 15 named as given ("" cannot be used).
    static void NameSources(std::initializer_list<const char*> names) {
        int32_t source = kFirstStickSource;
        for (const char* name : names) INPUT_GetManager()->SetAxisName(source++, name);
    }
    static void ChoosePad() {
        SetGamepad(kPadText);
        MENU_InitInputDevice();
        ASSERT_EQ(MENU_GetChosenInputDevice(), 1);
    }

    TempFolder m_folder;
    FakeHostInput m_host;
};

// The pad the "Gamepad" text names, padded or not and in either case, is
// chosen and the text is written again from its identity; any other text
// leaves no pad and says "Disabled".
TEST_F(ControlBindingsTest, ChoosesThePadTheStoredTextNames) {
    struct Case {
        const char* setting;
        bool used;
    };
    const Case cases[] = {
        {kPadText, true},
        {"00000000-0000-0000-5849-6E7075740000", true},
        {"00000000-0000-0000-5849-6e70757400", true},   // the last six bytes without leading zeros
        {"01000000-0000-0000-5849-6e7075740000", false},  // slot 1: not attached
        {"Disabled", false},
        {"", false},
    };
    const std::string padName = INPUT_GetDevice(0)->name->CStr();
    for (const Case& c : cases) {
        INPUT_SelectPad(false, nullptr);
        SetGamepad(c.setting);
        MENU_InitInputDevice();
        EXPECT_EQ(PadInUse(), c.used) << c.setting;
        EXPECT_EQ(MENU_GetChosenInputDevice(), c.used ? 1 : 0) << c.setting;
        EXPECT_STREQ(g_pcSettings.Gamepad, c.used ? kPadText : "Disabled") << c.setting;
        if (c.used) {
            EXPECT_EQ(UI_GetTextSlot(kInputDeviceSlot), padName) << c.setting;
        }
    }
}

// After a rescan the pad still in use stays chosen; once it is gone the
// choice is none and the text says "Disabled".
TEST_F(ControlBindingsTest, RestoringFollowsThePadInUse) {
    ChoosePad();
    INPUT_Rescan();
    MENU_RestoreInputDevice();
    EXPECT_TRUE(PadInUse());
    EXPECT_EQ(MENU_GetChosenInputDevice(), 1);
    EXPECT_STREQ(g_pcSettings.Gamepad, kPadText);

    m_host.UnplugPad(0);
    INPUT_Rescan();
    MENU_RestoreInputDevice();
    EXPECT_FALSE(PadInUse());
    EXPECT_EQ(MENU_GetChosenInputDevice(), 0);
    EXPECT_STREQ(g_pcSettings.Gamepad, "Disabled");
}

// Row 57 steps through none, the devices and back to none.
TEST_F(ControlBindingsTest, DeviceRowStepsThroughTheDevices) {
    MENU_InitInputDevice();
    ASSERT_EQ(MENU_GetChosenInputDevice(), 0);
    const MenuAction row = MENU_GetActionCallback(57);
    struct Step {
        int32_t code;
        int32_t chosen;
        bool used;
    };
    const Step steps[] = {
        {NAV_RIGHT, 1, true}, {NAV_ACCEPT, 0, false}, {NAV_LEFT, 1, true}, {NAV_LEFT, 0, false}, {NAV_UP, 0, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(row(nullptr, nullptr, 0, "", s.code), 0);
        EXPECT_EQ(MENU_GetChosenInputDevice(), s.chosen) << s.code;
        EXPECT_EQ(PadInUse(), s.used) << s.code;
        EXPECT_STREQ(g_pcSettings.Gamepad, s.used ? kPadText : "Disabled") << s.code;
    }
}

// Presets pair every two usable sources of 10 to 15 in both orders after
// the default; without a pad only the default is offered.
TEST_F(ControlBindingsTest, PresetsPairTheUsableSources) {
    struct Case {
        bool pad;
        std::initializer_list<const char*> names;
        int32_t count;
    };
    const Case cases[] = {
        {true, {"a", "b", "c", "d", "e", "f"}, 31},  // 6 x 5 pairs
        {true, {"a", "", "c", "", "", "f"}, 7},      // 3 x 2
        {true, {"a", "", "", "", "", ""}, 1},
        {false, {"a", "b", "c", "d", "e", "f"}, 1},
    };
    for (const Case& c : cases) {
        if (c.pad)
            ChoosePad();
        else
            MENU_ChooseInputDevice(0, true);
        NameSources(c.names);
        MENU_BuildStickPresets();
        EXPECT_EQ(MENU_GetStickPresetCount(), c.count);
    }
    ChoosePad();
    NameSources({"a", "b", "c", "d", "e", "f"});
    MENU_BuildStickPresets();
    struct Expected {
        int32_t index, first, second;
        const char* name;
    };
    const Expected expected[] = {{1, 10, 11, "a & b"}, {5, 10, 15, "a & f"}, {6, 11, 10, "b & a"}, {30, 15, 14, "f & e"}};
    for (const Expected& e : expected) {
        const StickPreset* preset = MENU_GetStickPreset(e.index);
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->firstSource, e.first) << e.index;
        EXPECT_EQ(preset->secondSource, e.second) << e.index;
        EXPECT_STREQ(preset->name, e.name) << e.index;
    }
    EXPECT_EQ(MENU_GetStickPreset(31), nullptr);
}

// A part of a preset's name that would not fit with its terminator in the
// 64 bytes is left out; the parts before it stay.
TEST_F(ControlBindingsTest, PresetNamesKeepOnlyWholeParts) {
    ChoosePad();
    const std::string long40(40, 'x');
    const std::string long30(30, 'y');
    NameSources({long40.c_str(), long30.c_str(), "", "", "", ""});
    MENU_BuildStickPresets();
    ASSERT_EQ(MENU_GetStickPresetCount(), 3);
    EXPECT_EQ(std::string(MENU_GetStickPreset(1)->name), long40 + " & ");       // 43 + 30 + 1 > 64
    EXPECT_EQ(std::string(MENU_GetStickPreset(2)->name), long30 + " & ");  // 33 + 40 + 1 > 64
}

// Row 56 steps through the presets, wrapping both ways, and binds the new
// preset's sources to the movement and camera controls with the inversion
// of variables 505 and 506; the default preset binds nothing.
TEST_F(ControlBindingsTest, PresetRowBindsTheChosenSources) {
    ChoosePad();
    NameSources({"a", "", "c", "", "", "f"});
    ControllerMapping* mapping = PAD_GetMapping(0);
    ASSERT_NE(mapping, nullptr);
    for (int32_t control : {kMoveControl, kCameraControl})
        for (int64_t source; (source = mapping->GetAxisSourceAt(control, 0)) >= 0;)
            ASSERT_TRUE(mapping->RemoveAxisSource(control, uint32_t(source)));
    MENU_BuildStickPresets();
    ASSERT_EQ(MENU_GetStickPresetCount(), 7);
    ASSERT_EQ(MENU_GetStickPresetIndex(), 0);
    GAMEVAR_Set(GV_INVERT_AXIS2, 1.0f, false);
    GAMEVAR_Set(GV_INVERT_AXIS3, 0.0f, false);
    const MenuAction row = MENU_GetActionCallback(56);
    struct Step {
        int32_t code;
        int32_t index;
        int32_t move, camera;  // -1: nothing bound
        const char* name;
    };
    const Step steps[] = {
        {NAV_LEFT, 6, 15, 12, "f & c"},
        {NAV_RIGHT, 0, -1, -1, nullptr},
        {NAV_ACCEPT, 1, 10, 12, "a & c"},
        {NAV_DOWN, 1, 10, 12, "a & c"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(row(nullptr, nullptr, 0, "", s.code), 0);
        EXPECT_EQ(MENU_GetStickPresetIndex(), s.index) << s.code;
        EXPECT_EQ(mapping->GetAxisSource(kMoveControl), s.move) << s.code;
        EXPECT_EQ(mapping->GetAxisSource(kCameraControl), s.camera) << s.code;
        EXPECT_EQ(mapping->GetAxisSourceAt(kMoveControl, 1), -1) << "one source per control";
        if (s.name) {
            EXPECT_STREQ(UI_GetTextSlot(kStickPresetSlot), s.name);
        }
        if (s.move >= 0) {
            EXPECT_TRUE(mapping->GetInverted(kMoveControl));
            EXPECT_FALSE(mapping->GetInverted(kCameraControl));
        }
    }
    // Condition 95: more than one preset is offered.
    EXPECT_EQ(MENU_GetConditionCallback(95)(0) & 0xFF, 1u);
    MENU_ChooseInputDevice(0, true);
    EXPECT_EQ(MENU_GetConditionCallback(95)(0) & 0xFF, 0u);
}

}  // namespace

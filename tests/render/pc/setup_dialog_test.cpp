#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/locals_table.h"
#include "platform/pc/settings.h"
#include "render/pc/setup_dialog.h"
#include "tests/render/recorded_manager.h"
#include "ui/localization.h"

namespace {

RecordAdapter WithModes(std::vector<HostDisplayMode> modes) {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    adapter.modes = std::move(modes);
    return adapter;
}

// What OK gives for a record, in the simple or the extended dialog.
GraphicsSettings Accept(const GraphicsSettings& settings, bool simple, bool windowedAllowed = false) {
    SetupDialog dialog(windowedAllowed, simple, settings);
    dialog.Open();
    dialog.Change(SETUPDLG_OK, 0);
    EXPECT_EQ(dialog.GetResult(), 1);
    return dialog.GetWorkingCopy();
}

TEST(SetupDialogTest, OkWithoutEditsFollowsTheAdapter) {
    RecordAdapter noEffects = RECORD_DefaultAdapter();
    noEffects.caps.pixelShaderVersion = 0;
    RecordedManager manager({RECORD_DefaultAdapter(), noEffects});

    // The simple dialog never keeps the shader paths, and full screen is
    // forced when windows are not allowed.
    GraphicsSettings shaders = UsableSettings();
    shaders.useShader20 = 1;
    shaders.useShader30 = 1;
    shaders.fullscreen = 0;
    const GraphicsSettings simple = Accept(shaders, true);
    EXPECT_EQ(simple.useShader20, 0);
    EXPECT_EQ(simple.useShader30, 0);
    EXPECT_EQ(simple.fullscreen, 1);
    EXPECT_EQ(memcmp(simple.adapterIdentifier, manager->GetAdapter(0).identifier.deviceIdentifier, 16), 0);
    EXPECT_EQ(Accept(shaders, false).useShader30, 0);

    // Without full-screen effects the box is off and disabled, whatever the
    // record said; depth of field follows it.
    GraphicsSettings second = UsableSettings();
    second.adapter = 1;
    SetupDialog dialog(false, false, second);
    dialog.Open();
    EXPECT_FALSE(dialog.Find(SETUPDLG_FULLSCREEN_EFFECTS)->enabled);
    EXPECT_EQ(dialog.Find(SETUPDLG_FULLSCREEN_EFFECTS)->check, HOST_UNCHECKED);
    EXPECT_FALSE(dialog.Find(SETUPDLG_DEPTH_OF_FIELD)->enabled);
    EXPECT_EQ(Accept(second, false).enableFullscreenEffects, 0);
    // On the adapter that can draw them the record's choice stays.
    EXPECT_EQ(Accept(UsableSettings(), false).enableFullscreenEffects, 1);

    // An anti-aliasing flag the adapter lacks shows "-" and is stored as 0.
    GraphicsSettings eightTimes = UsableSettings();
    eightTimes.antiAliasing = 8;
    SetupDialog aa(false, true, eightTimes);
    aa.Open();
    const SetupControl* list = aa.Find(SETUPDLG_ANTI_ALIASING_LIST);
    EXPECT_EQ(list->items, (std::vector<std::string>{"-", "2x AA", "4x AA"}));
    EXPECT_EQ(list->selection, 0);
    EXPECT_EQ(Accept(eightTimes, true).antiAliasing, 0u);
    GraphicsSettings fourTimes = UsableSettings();
    fourTimes.antiAliasing = 2;
    EXPECT_EQ(Accept(fourTimes, true).antiAliasing, 2u);
}

TEST(SetupDialogTest, ModeIdZeroShows1024x768) {
    RecordAdapter adapter = WithModes(
        {{800, 600, 60, HOST_FMT_X8R8G8B8}, {1024, 768, 85, HOST_FMT_X8R8G8B8}, {1024, 768, 60, HOST_FMT_X8R8G8B8}});
    RecordAdapter without = WithModes({{800, 600, 60, HOST_FMT_X8R8G8B8}, {800, 600, 75, HOST_FMT_X8R8G8B8}});
    RecordedManager manager({adapter, without});
    RENDER_ClearSetupDialogTexts();

    SetupDialog dialog(false, false, kDefaultGraphicsSettings);
    dialog.Open();
    EXPECT_EQ(dialog.Find(SETUPDLG_RESOLUTION_LIST)->items, (std::vector<std::string>{"800 x 600", "1024 x 768"}));
    EXPECT_EQ(dialog.Find(SETUPDLG_RESOLUTION_LIST)->selection, 1);
    EXPECT_EQ(dialog.Find(SETUPDLG_REFRESH_LIST)->items, (std::vector<std::string>{"85", "60"}));
    EXPECT_EQ(dialog.Find(SETUPDLG_REFRESH_LIST)->selection, 0);
    dialog.Change(SETUPDLG_REFRESH_LIST, 1);
    dialog.Change(SETUPDLG_OK, 0);
    EXPECT_EQ(dialog.GetWorkingCopy().modeId, RENDER_PackModeID(1024, 768, 60));

    // Without that size the first resolution and its first rate are taken.
    GraphicsSettings second = kDefaultGraphicsSettings;
    second.adapter = 1;
    EXPECT_EQ(Accept(second, false).modeId, RENDER_PackModeID(800, 600, 60));

    // Choosing another adapter fills its lists; choosing a resolution its rates.
    SetupDialog switching(false, false, UsableSettings());
    switching.Open();
    switching.Change(SETUPDLG_ADAPTER_LIST, 1);
    EXPECT_EQ(switching.Find(SETUPDLG_RESOLUTION_LIST)->items, (std::vector<std::string>{"800 x 600"}));
    EXPECT_EQ(switching.Find(SETUPDLG_REFRESH_LIST)->items, (std::vector<std::string>{"60", "75"}));
    switching.Change(SETUPDLG_REFRESH_LIST, 1);
    switching.Change(SETUPDLG_OK, 0);
    EXPECT_EQ(switching.GetWorkingCopy().adapter, 1u);
    EXPECT_EQ(switching.GetWorkingCopy().modeId, RENDER_PackModeID(800, 600, 75));
}

TEST(SetupDialogTest, FilterListsFollowTheAdaptersBestLevel) {
    struct Case {
        uint32_t anisotropy;
        uint32_t filterCaps;
        uint32_t best;  // the record's
        std::vector<std::string> items;
        int32_t selection;
    };
    const uint32_t linear = HOST_FILTERCAPS_MINFLINEAR | HOST_FILTERCAPS_MIPFLINEAR;
    const uint32_t anisotropic = HOST_FILTERCAPS_MINFANISOTROPIC;
    const Case cases[] = {
        {0, HOST_FILTERCAPS_MINFPOINT, 256, {"Point"}, 0},
        {0, HOST_FILTERCAPS_MINFLINEAR, 256, {"Point", "Bilinear"}, 1},
        {0, linear, 1, {"Point", "Bilinear", "Trilinear"}, 1},
        {4,
         anisotropic,
         256,
         {"Point", "Bilinear", "Trilinear", "1X Anisotropic", "2X Anisotropic", "4X Anisotropic"},
         5},
        {16,
         anisotropic,
         10,
         {"Point", "Bilinear", "Trilinear", "1X Anisotropic", "2X Anisotropic", "4X Anisotropic", "8X Anisotropic",
          "16X Anisotropic"},
         6},
        // A level the list does not hold selects nothing.
        {16,
         anisotropic,
         5,
         {"Point", "Bilinear", "Trilinear", "1X Anisotropic", "2X Anisotropic", "4X Anisotropic", "8X Anisotropic",
          "16X Anisotropic"},
         -1},
    };
    for (const Case& c : cases) {
        RecordAdapter adapter = RECORD_DefaultAdapter();
        adapter.caps.maxAnisotropy = c.anisotropy;
        adapter.caps.textureFilterCaps = c.filterCaps;
        RecordedManager manager({adapter});
        GraphicsSettings settings = UsableSettings();
        settings.bestTextureFilter = c.best;
        SetupDialog dialog(false, false, settings);
        dialog.Open();
        EXPECT_EQ(dialog.Find(SETUPDLG_FILTER_LIST)->items, c.items) << c.anisotropy << " " << c.best;
        EXPECT_EQ(dialog.Find(SETUPDLG_FILTER_LIST)->selection, c.selection) << c.anisotropy << " " << c.best;
    }
}

TEST(SetupDialogTest, CommandsOfTheExtendedDialog) {
    RecordedManager manager;
    GraphicsSettings settings = UsableSettings();
    settings.fullscreen = 0;
    settings.disableHardwareDXTC = 1;
    SetupDialog dialog(true, false, settings);
    dialog.Open();

    // The window settings are live while the full-screen box is off.
    EXPECT_FALSE(dialog.Find(SETUPDLG_ADAPTER_LIST)->enabled);
    EXPECT_TRUE(dialog.Find(SETUPDLG_LOCK_WINDOW)->enabled);
    dialog.Change(SETUPDLG_FULLSCREEN, HOST_CHECKED);
    EXPECT_TRUE(dialog.Find(SETUPDLG_ADAPTER_LIST)->enabled);
    EXPECT_FALSE(dialog.Find(SETUPDLG_WINDOW_SIZE_LIST)->enabled);
    dialog.Change(SETUPDLG_FULLSCREEN, HOST_UNCHECKED);
    dialog.Change(SETUPDLG_BRIGHTNESS_BAR, 30);  // disabled: no change
    EXPECT_EQ(dialog.Find(SETUPDLG_BRIGHTNESS_BAR)->position, 0);
    dialog.Change(SETUPDLG_FULLSCREEN, HOST_CHECKED);

    // The driver switches fold away below their group.
    int32_t width, height;
    dialog.GetSize(&width, &height);
    EXPECT_EQ(height, 306);
    dialog.Change(SETUPDLG_DRIVER_SWITCHES, 0);
    dialog.GetSize(&width, &height);
    EXPECT_EQ(height, 436);
    dialog.Change(SETUPDLG_DRIVER_SWITCHES, 0);

    // Effects off disables depth of field; the window-size list and its box
    // change nothing in the record.
    dialog.Change(SETUPDLG_FULLSCREEN_EFFECTS, HOST_UNCHECKED);
    EXPECT_FALSE(dialog.Find(SETUPDLG_DEPTH_OF_FIELD)->enabled);
    dialog.Change(SETUPDLG_LOCK_WINDOW, HOST_CHECKED);
    dialog.Change(SETUPDLG_WINDOW_SIZE_LIST, 3);
    dialog.Change(SETUPDLG_BRIGHTNESS_BAR, 55);
    dialog.Change(SETUPDLG_CONTRAST_BAR, 140);
    dialog.Change(1013, HOST_UNCHECKED);  // hardware DXT back on
    dialog.Change(SETUPDLG_OK, 0);
    GraphicsSettings expected = settings;
    expected.fullscreen = 1;
    expected.enableFullscreenEffects = 0;
    expected.brightness = 0.55f;
    expected.contrast = 1.0f;
    expected.disableHardwareDXTC = 0;
    expected.bestTextureFilter = 18;  // "the adapter's best" is shown as the level it is
    memcpy(expected.adapterIdentifier, manager->GetAdapter(0).identifier.deviceIdentifier, 16);
    EXPECT_EQ(memcmp(&dialog.GetWorkingCopy(), &expected, sizeof expected), 0);

    // Cancel after the defaults: the dialog ends with 0.
    SetupDialog cancelled(false, false, settings);
    cancelled.Open();
    cancelled.Change(SETUPDLG_SET_TO_DEFAULT, 0);
    EXPECT_EQ(cancelled.Find(SETUPDLG_FULLSCREEN)->check, HOST_CHECKED);
    EXPECT_EQ(cancelled.GetWorkingCopy().disableHardwareDXTC, 0);
    cancelled.Change(SETUPDLG_CANCEL, 0);
    EXPECT_EQ(cancelled.GetResult(), 0);
}

TEST(SetupDialogTest, WithoutADisplayTheDialogAcceptsAtOnce) {
    RecordedManager manager;
    GraphicsSettings settings = kDefaultGraphicsSettings;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RENDER_RunSetupDialog(false, &settings, nullptr, true));
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("Setup dialog: no display; the settings it shows are accepted"),
        std::string::npos);
    // What the dialog showed now validates: 1024 x 768, no shader model 3.
    EXPECT_EQ(settings.modeId, RENDER_PackModeID(1024, 768, 60));
    EXPECT_TRUE(RENDER_ValidateSettings(manager.Get(), &settings));
}

// What start-up registers before any localization table exists: nothing, so
// every control keeps its English text and each size is an item of its own.
TEST(SetupDialogTest, BeforeTheTableExistsTheDialogShowsItsOwnTexts) {
    LoadKitLocals(nullptr, 0);
    RecordedManager manager;
    PC_LocalizeSetupDialog();
    for (const bool simple : {false, true}) {
        SetupDialog dialog(false, simple, UsableSettings());
        dialog.Open();
        EXPECT_STREQ(dialog.GetTitle(), "Orvanta: Halcyra - Setup");
        for (int32_t i = 0; i < dialog.GetControlCount(); ++i) {
            HostDialogControl control;
            dialog.GetControl(i, &control);
            EXPECT_STREQ(control.text, dialog.Find(control.id)->def->text) << control.id;
            EXPECT_EQ(std::string(control.text).find("TABLE RANGE"), std::string::npos) << control.id;
        }
        EXPECT_STREQ(dialog.Find(SETUPDLG_OK)->text.c_str(), "OK");
        EXPECT_STREQ(dialog.Find(SETUPDLG_SET_TO_DEFAULT)->text.c_str(), "Set To Default");
        EXPECT_STREQ(dialog.Find(SETUPDLG_DISPLAY_ADAPTER)->text.c_str(), "Display Adapter");
        EXPECT_EQ(dialog.Find(SETUPDLG_RESOLUTION_LIST)->items,
                  (std::vector<std::string>{"640 x 480", "800 x 600", "1024 x 768"}));
    }
}

// A table's texts replace the dialog's own; the resolution text is data,
// never a format: its first two number places take the sizes and nothing
// else in it is read. One without two places gives the dialog's own items.
TEST(SetupDialogTest, TheTablesTextsReplaceTheOwnAndTheResolutionTextIsNoFormat) {
    struct Case {
        const char* resolutionText;
        const char* item;  // of 800 x 600
    };
    const Case cases[] = {
        {"%d x %d", "800 x 600"},
        {"%s x %s", "800 x 600"},
        {"%dx%d @ %n%s%x", "800x600 @ %n%s%x"},
        {"100%% %4d*%-4d", "100% 800*600"},
        {"Disable 32bit Textures", "800 x 600"},
        {"%d only", "800 x 600"},
        {"", "800 x 600"},
    };
    RecordedManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolutionText);
        std::vector<std::string> texts(70, "ERROR OUT OF TABLE RANGE");
        texts[49] = "Einrichtung";
        texts[51] = "Grafikkarte";
        texts[65] = c.resolutionText;
        std::vector<const char*> table;
        for (const std::string& text : texts) table.push_back(text.c_str());
        LoadKitLocals(table.data(), int32_t(table.size()));
        PC_LocalizeSetupDialog();
        LoadKitLocals(nullptr, 0);

        SetupDialog dialog(false, false, UsableSettings());
        dialog.Open();
        EXPECT_STREQ(dialog.GetTitle(), "Einrichtung");
        EXPECT_STREQ(dialog.Find(SETUPDLG_DISPLAY_ADAPTER)->text.c_str(), "Grafikkarte");
        // The table's entry that is the out-of-range marker is no text.
        EXPECT_STREQ(dialog.Find(SETUPDLG_OK)->text.c_str(), "OK");
        EXPECT_EQ(dialog.Find(SETUPDLG_RESOLUTION_LIST)->items[1], c.item);
    }
    LoadKitLocals(nullptr, 0);
    PC_LocalizeSetupDialog();
}

bool Overlap(const HostDialogArea& a, const HostDialogArea& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Inside(const HostDialogArea& inner, const HostDialogArea& outer) {
    return inner.left > outer.left && inner.right < outer.right && inner.top > outer.top && inner.bottom < outer.bottom;
}

// In the dialog's real font no text runs over another control, every control
// sits inside the frame of the group it was placed in, and everything is
// inside the window: with the dialog's own texts and with texts as long as
// the out-of-range marker in every control.
TEST(SetupDialogTest, ControlsKeepClearOfEachOtherInTheDialogsFont) {
    RecordedManager manager;
    for (const bool longTexts : {false, true}) {
        RENDER_ClearSetupDialogTexts();
        if (longTexts) {
            SetupDialog all(false, false, UsableSettings());
            for (int32_t i = 0; i < all.GetControlCount(); ++i) {
                HostDialogControl control;
                all.GetControl(i, &control);
                if (*control.text) RENDER_AddSetupDialogText(control.id, "ERROR OUT OF TABLE RANGE");
            }
        }
        for (const bool simple : {false, true}) {
            SCOPED_TRACE(std::string(simple ? "simple" : "extended") + (longTexts ? ", long texts" : ""));
            SetupDialog dialog(false, simple, UsableSettings());
            dialog.Open();
            if (!simple) dialog.Change(SETUPDLG_DRIVER_SWITCHES, 0);
            HostDialogLayout layout;
            HOST_LayoutDialog(dialog, &layout);
            const HostDialogArea window{0.0f, 0.0f, float(layout.width), float(layout.height)};
            std::vector<HostDialogControl> controls(size_t(dialog.GetControlCount()));
            for (size_t i = 0; i < controls.size(); ++i) dialog.GetControl(int32_t(i), &controls[i]);
            for (size_t i = 0; i < controls.size(); ++i) {
                const HostDialogControl& a = controls[i];
                EXPECT_TRUE(Inside(layout.areas[i], window) || a.kind == HOST_CONTROL_GROUP) << a.id;
                for (size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE(Overlap(layout.areas[i], layout.areas[j])) << a.id << " and " << controls[j].id;
                if (a.kind != HOST_CONTROL_GROUP) continue;
                EXPECT_TRUE(layout.frames[i].right <= window.right && layout.frames[i].bottom <= window.bottom) << a.id;
                // What was placed inside the group's box draws inside its frame.
                for (size_t j = 0; j < controls.size(); ++j) {
                    const HostDialogControl& b = controls[j];
                    if (j == i || b.x < a.x || b.y < a.y || b.x + b.width > a.x + a.width ||
                        b.y + b.height > a.y + a.height)
                        continue;
                    const HostDialogArea& drawn = b.kind == HOST_CONTROL_GROUP ? layout.frames[j] : layout.areas[j];
                    EXPECT_TRUE(Inside(drawn, layout.frames[i])) << b.id << " in " << a.id;
                    if (b.kind != HOST_CONTROL_GROUP) {
                        EXPECT_FALSE(Overlap(layout.areas[i], drawn)) << b.id << " under the title of " << a.id;
                    }
                }
            }
            if (!simple) dialog.Change(SETUPDLG_DRIVER_SWITCHES, 0);
        }
    }
    RENDER_ClearSetupDialogTexts();
}

}  // namespace

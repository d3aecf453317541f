/*
 * Checks how the program's settings travel between four places: the settings file behind the host
 * registry, the g_pcSettings record, the game variables with the live subsystems (sound,
 * vibration, mouse, widescreen), and the graphics device manager. The tests write a file or fill
 * the record, call one step of the load, apply or save path, and compare what arrives at the other
 * end. These places are process-wide globals, so the fixture saves or resets them around each test
 * and gives each one a settings folder of its own. Order matters throughout: defaults overwrite
 * the record, so they come before a test's own values, and a device manager must exist before
 * graphics options are applied.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/locals_table.h"
#include "audio/sound_groups.h"
#include "core/game_variables.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/pc/setup_dialog.h"
#include "render/port/port.h"
#include "tests/audio/audio_test_kit.h"
#include "tests/render/recorded_manager.h"
#include "tests/tools/test_files.h"
#include "ui/localization.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"

namespace {

// An adapter that lists 1024 x 768 at 60 Hz and 800 x 600 at 75 Hz.
RecordAdapter TwoModeAdapter() {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    // The two modes differ in width, height and refresh rate, so a packed mode id shows in each of
    // its parts which one was taken.
    adapter.modes = {{1024, 768, 60, HOST_FMT_X8R8G8B8}, {800, 600, 75, HOST_FMT_X8R8G8B8}};
    return adapter;
}

// Backing memory for the profile and saved-memory globals. SetUp clears it and points the globals
// at it; TearDown sets them back to null, so no pointer into it outlasts a test.
uint8_t s_profile[kProfileDataSize];
uint8_t s_live[kSavedMemorySize];
uint8_t s_mirror[kSavedMemorySize];

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadTestFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The newline ends the match: "Contrast = 25" is not found in "Contrast = 255". The start is open,
// so "Language = 3" would also match the end of "SubtitleLanguage = 3"; tests that look for both
// give them different values.
bool Contains(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

// The defaults of the graphics record, byte for byte as stored.
std::vector<uint8_t> DefaultGraphicsBytes() {
    // The pieces add up to 16 + 16 + 4 + 8 + 4 + 16 + 4 = 68 bytes. Comparing vectors compares
    // their sizes too, so a field added to the record or a change in its padding fails the tests
    // that use this.
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t switches[16] = {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    bytes.insert(bytes.end(), switches, switches + 16);
    bytes.insert(bytes.end(), {1, 1, 0, 0});
    // The floats are copied from memory in the host's own representation, while the other fields
    // are spelled out byte by byte.
    const float floats[2] = {0.0f, 0.5f};
    const uint8_t* f = reinterpret_cast<const uint8_t*>(floats);
    bytes.insert(bytes.end(), f, f + 8);
    bytes.insert(bytes.end(), {0, 1, 1, 1});
    bytes.insert(bytes.end(), 16, 0);
    bytes.insert(bytes.end(), {0x00, 0x01, 0x00, 0x00});
    return bytes;
}

// Every test runs on its own settings folder and gets back the game
// variables, the settings and the subsystem values it changed.
class SettingsTest : public testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it still stands when
    // TearDown sets the volumes.
    audiotest::SoundInfoScope m_soundInfo;  // the volumes' groups
    void SetUp() override {
        // The old values are taken before anything below changes them; TearDown puts them back.
        for (int32_t row = 0; row < kGameVariableCount; ++row) m_variables[row] = GAMEVAR_Get(row);
        m_settings = g_pcSettings;
        m_debugFlags = g_gameTracker.debugFlags;
        m_sku = g_pcSkuIndex;
        memset(s_profile, 0, sizeof s_profile);
        memset(s_live, 0, sizeof s_live);
        memset(s_mirror, 0, sizeof s_mirror);
        g_profileData = s_profile;
        g_savedMemoryLive = s_live;
        g_savedMemoryMirror = s_mirror;
        // A zeroed pad record lets a test see whether applying the settings started a vibration.
        g_padShockPads[0] = {};
        PADSHOCK_Enable();
        HOST_SetSettingsFolder(m_folder.Path().c_str());
        testing::internal::CaptureStderr();
    }

    void TearDown() override {
        // Ends the capture SetUp began, or the one the last Warnings() call restarted, and drops
        // its text.
        testing::internal::GetCapturedStderr();
        for (int32_t row = 0; row < kGameVariableCount; ++row) GAMEVAR_Set(row, m_variables[row], false);
        g_pcSettings = m_settings;
        g_gameTracker.debugFlags = m_debugFlags;
        g_pcSkuIndex = m_sku;
        g_profileData = nullptr;
        g_savedMemoryLive = nullptr;
        g_savedMemoryMirror = nullptr;
        // The volumes are not saved by SetUp; they go to 128, the default of all three.
        SOUND_SetSfxVolume(128);
        SOUND_SetMusicVolume(128);
        SOUND_SetVoiceVolume(128);
        PADSHOCK_Enable();
        PAD_Shutdown();
        // Takes away the table the setup dialog test installs, so later tests do not read its
        // texts.
        LoadKitLocals(nullptr, 0);
        // The registry lets go of the folder here, before the m_folder member is destroyed.
        HOST_SetSettingsFolder(nullptr);
    }

    std::string SettingsFile() const { return m_folder / "settings.ini"; }

    void UseFile(const std::string& text) {
        WriteTestFile(SettingsFile(), std::vector<uint8_t>(text.begin(), text.end()));
        // Setting the folder again after the write has the registry take up the new file instead
        // of what it held before.
        HOST_SetSettingsFolder(m_folder.Path().c_str());
    }

    // What the test wrote to standard error so far; capturing goes on.
    std::string Warnings() {
        // A capture can be read only by ending it, so a new one starts at once. Each call
        // therefore returns just the text since the call before, and TearDown finds a capture
        // still running.
        const std::string text = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return text;
    }

    // The test framework builds a new fixture object for each test, so each test gets a new
    // folder.
    TempFolder m_folder;
    // This and the members below hold what SetUp found, for TearDown to put back.
    float m_variables[kGameVariableCount];
    PCSettings m_settings;
    uint32_t m_debugFlags;
    int32_t m_sku;
};

TEST_F(SettingsTest, DefaultsReplaceEverything) {
    // A field the defaults miss keeps this filling: an untouched 32-bit number would read
    // 1515870810.
    memset(&g_pcSettings, 0x5A, sizeof g_pcSettings);
    PC_SetDefaultSettings();
    const PCSettings& s = g_pcSettings;
    // The two lists are matched by position and must be changed together. A failure names the
    // index: field 13, for instance, is SubtitleLanguage, whose -1 means none.
    const int32_t expected[] = {800, 600, 0, 0, 0, 0, 1, 10, 128, 128, 128, 1, 0, -1, 0, 0, 0, 1, -1, 1, -1};
    const int32_t actual[] = {s.width,
                              s.height,
                              s.DisableForceFeedback,
                              s.DontPauseOnFocusLoss,
                              s.ExtendedDialog,
                              s.EAXSupport,
                              s.UseReverb,
                              s.MouseSensitivity,
                              s.MusicVolume,
                              s.SfxVolume,
                              s.VoVolume,
                              s.Hints,
                              s.Language,
                              s.SubtitleLanguage,
                              s.Vibration,
                              s.Widescreen,
                              s.CombatMode,
                              s.CameraXInverted,
                              s.CameraYInverted,
                              s.AimXInverted,
                              s.AimYInverted};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "field " << i;
    EXPECT_EQ(s.FullInstall, 1);
    // The explicit lengths compare the whole buffers, including what follows the first null
    // character.
    EXPECT_EQ(std::string(s.Gamepad, sizeof s.Gamepad), std::string(sizeof s.Gamepad, '\0'));
    EXPECT_EQ(std::string(s.dataDiscRoot, sizeof s.dataDiscRoot), std::string(sizeof s.dataDiscRoot, '\0'));
    // The raw bytes are compared, padding included, so the record's size and layout are checked
    // along with its values.
    const std::vector<uint8_t> graphics(reinterpret_cast<const uint8_t*>(&s.graphics),
                                        reinterpret_cast<const uint8_t*>(&s.graphics) + sizeof s.graphics);
    EXPECT_EQ(graphics, DefaultGraphicsBytes());
}

TEST_F(SettingsTest, LanguageStringsMapExactly) {
    struct Case {
        const char* text;
        int32_t language;
    };
    // A name must match whole and in its exact case: "FRENCH", "Czech " and "Czec" all fall back
    // to 0, which is also the number for English.
    const Case cases[] = {
        {"English", 0}, {"French", 1},  {"German", 2}, {"Italian", 3}, {"Spanish", 4},
        {"Polish", 7},  {"Russian", 9}, {"Czech", 10}, {"english", 0}, {"FRENCH", 0},
        {"Czech ", 0},  {"Czec", 0},    {"", 0},       {"Klingon", 0}, {"Russian\t", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PC_LanguageFromString(c.text), c.language) << c.text;

    // The installation's value reaches the settings when they are loaded.
    UseFile("[LocalMachine]\nLanguageString = \"Czech\"\nFullInstall = 0\n");
    // Both values in the file differ from the defaults (Language 0, FullInstall 1), so finding
    // them in the record shows they were read.
    PC_LoadSettings();
    EXPECT_EQ(g_pcSettings.Language, 10);
    EXPECT_EQ(g_pcSettings.FullInstall, 0);
}

TEST_F(SettingsTest, SavedSettingsLoadBack) {
    PC_SetDefaultSettings();
    PCSettings& s = g_pcSettings;
    // The user values set from here to the gamepad all differ from their defaults, and the three
    // volumes differ from each other, so a value lost or stored under another's name would show.
    s.MouseSensitivity = 17;
    s.EAXSupport = 1;
    s.UseReverb = 0;
    s.DisableForceFeedback = 1;
    s.DontPauseOnFocusLoss = 1;
    s.VoVolume = 11;
    s.MusicVolume = 22;
    s.SfxVolume = 33;
    s.Hints = 0;
    s.Vibration = 1;
    s.Widescreen = 3;
    s.CombatMode = 2;
    s.CameraXInverted = -1;
    s.CameraYInverted = 1;
    s.AimXInverted = -1;
    s.AimYInverted = 1;
    strcpy(s.Gamepad, "028e045e-0000-0000-0000-504944564944");
    GraphicsSettings& g = s.graphics;
    g.adapter = 2;
    // A mode id packs the width in the low 12 bits, the height in the next 12 and the refresh rate
    // in the top 8: 0x400 is 1024, 0x300 is 768 and 0x3C is 60. As a decimal number in the file it
    // reads 1009779712.
    g.modeId = 0x3C300400;
    g.fullscreen = 0;
    g.enableVSync = 1;
    g.antiAliasing = 4;
    g.enableFullscreenEffects = 0;
    g.disableNonPow2Textures = 1;
    g.createGameFourCC = 0;
    // Brightness and contrast are stored as whole hundredths with the rest cut off: 0.555 becomes
    // 55, not 56, and loads back as 0.55.
    g.brightness = 0.555f;
    g.contrast = 0.25f;
    g.useShader20 = 1;
    g.enableWaterFX = 0;
    // In the text form the first three groups are numbers stored low byte first, so 78 56 34 12 is
    // written 12345678, while the last eight bytes keep their order.
    const uint8_t identifier[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
    memcpy(g.adapterIdentifier, identifier, 16);
    g.bestTextureFilter = 10;
    // A copy is needed because s refers to the global record, which is wiped before the load.
    const PCSettings saved = s;
    PC_SaveSettings();

    const std::string file = ReadText(SettingsFile());
    for (const char* line :
         {"MouseSensitivity = 17", "CameraXInverted = -1", "Gamepad = \"028e045e-0000-0000-0000-504944564944\"",
          "FullscreenModeID = 1009779712", "Brightness = 55", "Contrast = 25",
          "AdapterIdentifier = \"{12345678-9ABC-DEF0-0102-030405060708}\""})
        EXPECT_TRUE(Contains(file, line)) << line << "\n" << file;

    // Wiping the record leaves the file as the only source for what is compared below.
    memset(&g_pcSettings, 0, sizeof g_pcSettings);
    HOST_SetSettingsFolder(m_folder.Path().c_str());
    ASSERT_EQ(PC_LoadSettings(), 1);
    // Comes second because PC_LoadSettings starts from the defaults and would undo user values
    // read before it.
    PC_ReadUserSettings();
    EXPECT_FLOAT_EQ(s.graphics.brightness, 0.55f);
    EXPECT_FLOAT_EQ(s.graphics.contrast, 0.25f);
    // The two floats lost digits in the file and were checked above, so their loaded values are
    // taken over; the single comparison then covers every other byte of the record.
    PCSettings expected = saved;
    expected.graphics.brightness = s.graphics.brightness;
    expected.graphics.contrast = s.graphics.contrast;
    EXPECT_EQ(memcmp(&s, &expected, sizeof s), 0);
    // Loading also unpacks the mode id into the three display variables.
    EXPECT_EQ(GAMEVAR_Get(GV_DISPLAY_WIDTH), 1024.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_DISPLAY_HEIGHT), 768.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_DISPLAY_REFRESH), 60.0f);
}

// Which settings are usable: the graphics key and the user's key must both
// exist; whatever is missing or unreadable keeps its default.
TEST_F(SettingsTest, LoadingNeedsTheGraphicsAndUserKeys) {
    struct Case {
        const char* what;
        const char* file;  // null: no file at all
        int32_t result;
        int32_t mouseSensitivity;
        bool warned;
    };
    // With only one of the keys the result is 0 and a stored sensitivity of 3 is not used. A
    // missing key passes without a warning, while an absent or unreadable file and a value of the
    // wrong type each give one. The last case runs after one that left 3 in the record, so its 10
    // shows that loading puts the default back first.
    const Case cases[] = {
        {"no file", nullptr, 0, 10, true},
        {"garbage", "\x01\x02\x03 not settings\n", 0, 10, true},
        {"user key only", "[CurrentUser]\nMouseSensitivity = 3\n", 0, 10, false},
        {"graphics key only", "[CurrentUser\\Graphics]\nFullscreen = 1\n", 0, 10, false},
        {"both keys", "[CurrentUser]\nMouseSensitivity = 3\n[CurrentUser\\Graphics]\n", 1, 3, false},
        {"wrong type", "[CurrentUser]\nMouseSensitivity = loud\n[CurrentUser\\Graphics]\n", 1, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With an error code passed, remove reports a failure there instead of throwing.
        std::error_code ignored;
        std::filesystem::remove(SettingsFile(), ignored);
        if (c.file)
            UseFile(c.file);
        else
            HOST_SetSettingsFolder(m_folder.Path().c_str());
        // Drops whatever preparing the file wrote, so the text read below comes from the load
        // alone.
        Warnings();
        EXPECT_EQ(PC_LoadSettings(), c.result);
        EXPECT_EQ(g_pcSettings.MouseSensitivity, c.mouseSensitivity);
        const std::string warnings = Warnings();
        EXPECT_EQ(warnings.find("WARNING: ") != std::string::npos, c.warned) << warnings;
        // No case gives the installation's values, so both keep their defaults whether or not the
        // load succeeds.
        EXPECT_EQ(g_pcSettings.FullInstall, 1);
        EXPECT_EQ(g_pcSettings.Language, 0);
    }
}

// Graphics values: a missing or unreadable one gives 0, except five that
// keep their defaults.
TEST_F(SettingsTest, GraphicsValuesMissingOrUnreadable) {
    UseFile("[CurrentUser\\Graphics]\nFullscreen = full\nEnableShadows = 7\nAdapterIdentifier = 12\n");
    // The record starts uninitialised: the load must write even the fields the file says nothing
    // about.
    GraphicsSettings g;
    // The graphics key is enough here; the user's key is a condition of PC_LoadSettings only.
    ASSERT_TRUE(RENDER_LoadSettings(PC_GRAPHICS_KEY, &g));
    EXPECT_NE(Warnings().find("WARNING: settings value [CurrentUser\\Graphics] Fullscreen"), std::string::npos);
    EXPECT_EQ(g.fullscreen, 0);
    EXPECT_EQ(g.enableShadows, 1);  // any nonzero number is on
    EXPECT_EQ(g.contrast, 0.0f);
    EXPECT_EQ(g.enableDepthOfField, 0);
    EXPECT_EQ(g.bestTextureFilter, 0u);
    EXPECT_EQ(g.enableWaterFX, 1);
    EXPECT_EQ(g.enableReflection, 1);
    EXPECT_EQ(g.disableDynamicTextures, 1);
    EXPECT_EQ(g.alwaysRenderZPassFirst, 1);
    EXPECT_EQ(g.createGameFourCC, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g.adapterIdentifier), 16), std::string(16, '\0'));

    struct Identifier {
        const char* text;
        uint8_t first;
    };
    // An identifier needs its braces and all eleven fields, or the result is zero. The record is
    // reused and the first case leaves 0x78 in it, so the 0 of the next shows that a refused text
    // clears the old identifier.
    const Identifier identifiers[] = {
        {"\"{12345678-9ABC-DEF0-0102-030405060708}\"", 0x78},
        {"\"{12345678-9ABC-DEF0-0102-0304050607}\"", 0},  // ten fields
        {"\"12345678-9ABC-DEF0-0102-030405060708\"", 0},
    };
    for (const Identifier& id : identifiers) {
        UseFile(std::string("[CurrentUser\\Graphics]\nAdapterIdentifier = ") + id.text + "\n");
        ASSERT_TRUE(RENDER_LoadSettings(PC_GRAPHICS_KEY, &g));
        EXPECT_EQ(g.adapterIdentifier[0], id.first) << id.text;
    }

    UseFile("");
    // With no graphics key the load returns false but still fills the whole record with the
    // defaults; the filling shows any byte it leaves alone. A key that exists but lacks values is
    // treated differently, as checked above.
    memset(&g, 0x33, sizeof g);
    EXPECT_FALSE(RENDER_LoadSettings(PC_GRAPHICS_KEY, &g));
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + sizeof g),
              DefaultGraphicsBytes());
}

TEST_F(SettingsTest, UserSettingsFollowTheEdition) {
    struct Case {
        int32_t sku;
        const char* stored;  // null: no "Language" value
        int32_t before;
        int32_t language;
    };
    // Edition 0 takes the stored language as it is. Edition 1 accepts 10 and otherwise ends with
    // 7, and edition 2 ends with 9 even when 10 is stored. With no stored value the language from
    // before stays, as 4 does in the last case.
    const Case cases[] = {
        {0, "3", 0, 3}, {0, "10", 0, 10}, {1, "3", 7, 7},     {1, "10", 7, 10},
        {1, "0", 7, 7}, {2, "10", 9, 9},  {2, nullptr, 9, 9}, {0, nullptr, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sku " << c.sku << " stored " << (c.stored ? c.stored : "none"));
        std::string file =
            "[CurrentUser]\nSubtitleLanguage = 4\nWidescreen = 2\nAimYInverted = 1\n"
            "Gamepad = \"Disabled\"\n";
        if (c.stored) file += std::string("Language = ") + c.stored + "\n";
        UseFile(file);
        // Must come before the language is set, since the defaults put it back to 0.
        PC_SetDefaultSettings();
        g_pcSkuIndex = c.sku;
        g_pcSettings.Language = c.before;
        PC_ReadUserSettings();
        EXPECT_EQ(g_pcSettings.Language, c.language);
        EXPECT_EQ(g_pcSettings.SubtitleLanguage, 4);
        EXPECT_EQ(g_pcSettings.Widescreen, 2);
        EXPECT_EQ(g_pcSettings.AimYInverted, 1);
        EXPECT_STREQ(g_pcSettings.Gamepad, "Disabled");
    }
}

TEST_F(SettingsTest, SubtitleLanguagesOutsideTheEditionsBecomeNone) {
    struct Case {
        int32_t stored;
        int32_t used;
    };
    // The numbers kept are -1 and those PC_LanguageFromString can give: 0 to 4, 7, 9 and 10. The
    // others become -1 in the record as well as in the game variable.
    const Case cases[] = {{-2, -1}, {-1, -1}, {0, 0}, {4, 4},   {5, -1}, {6, -1},
                          {7, 7},   {8, -1},  {9, 9}, {10, 10}, {11, -1}};
    for (const Case& c : cases) {
        PC_SetDefaultSettings();
        g_pcSettings.SubtitleLanguage = c.stored;
        PC_SettingsToGameVariables();
        EXPECT_EQ(g_pcSettings.SubtitleLanguage, c.used) << c.stored;
        EXPECT_EQ(GAMEVAR_Get(GV_SUBTITLE_LANGUAGE), float(c.used)) << c.stored;
    }
}

TEST_F(SettingsTest, SettingsReachTheGame) {
    PAD_Init();
    // These two inversions are no part of the settings record. They are read from the controller's
    // mapping and must turn up below as 0 and 1 in the variables for axes 2 and 3.
    PAD_GetMapping(0)->SetInverted(2, false);
    PAD_GetMapping(0)->SetInverted(3, true);
    // Starts from the opposite of the setting, so the 1 found below comes from the settings.
    GAMEVAR_Set(GV_VIBRATION, 0.0f, false);
    PC_SetDefaultSettings();
    PCSettings& s = g_pcSettings;
    s.VoVolume = 30;
    s.MusicVolume = 20;
    s.SfxVolume = 10;
    s.Widescreen = 2;
    s.MouseSensitivity = 15;
    s.Vibration = 1;
    s.Language = 2;
    s.CombatMode = 1;
    s.CameraXInverted = -1;
    s.CameraYInverted = 1;
    s.AimXInverted = -1;
    s.AimYInverted = 1;
    s.Hints = 0;
    // Debug flags and widescreen also start off, so that what is on afterwards was switched on by
    // the call.
    g_gameTracker.debugFlags = 0;
    GFX_SetWidescreenMode(false);
    PC_SettingsToGameVariables();

    EXPECT_EQ(SOUND_GetVoiceVolume(), 30);
    EXPECT_EQ(SOUND_GetMusicVolume(), 20);
    EXPECT_EQ(SOUND_GetSfxVolume(), 10);
    EXPECT_TRUE(GFX_GetWidescreenMode());
    // For a sensitivity of 15 the factor is 15 * 1.6 + 0.2 = 24.2.
    EXPECT_FLOAT_EQ(g_mouseFactor, 15 * 1.6f + 0.2f);
    // Hints = 0 sets bit 0x800000, so the bit means that hints are off.
    EXPECT_EQ(g_gameTracker.debugFlags, 0x800000u);
    struct Row {
        int32_t row;
        float value;
    };
    const Row rows[] = {{GV_VIBRATION, 1},       {GV_SFX_VOLUME, 10},   {GV_MUSIC_VOLUME, 20},
                        {GV_VOICE_VOLUME, 30},   {GV_LANGUAGE, 2},      {GV_MOUSE_SENSITIVITY, 15},
                        {GV_WIDESCREEN, 2},      {GV_COMBAT_MODE, 1},   {GV_INVERT_CAMERA_X, -1},
                        {GV_INVERT_CAMERA_Y, 1}, {GV_INVERT_AIM_X, -1}, {GV_INVERT_AIM_Y, 1},
                        {GV_INVERT_AXIS2, 0},    {GV_INVERT_AXIS3, 1}};
    for (const Row& r : rows) EXPECT_EQ(GAMEVAR_Get(r.row), r.value) << "row " << r.row;
    // Vibration was switched on without a change the callback could see.
    EXPECT_TRUE(PADSHOCK_IsEnabled());
    // SetUp zeroed these, so zero here means that switching vibration on did not itself shake the
    // pad.
    EXPECT_EQ(g_padShockPads[0].directLevel2, 0.0f);
    EXPECT_EQ(g_padShockPads[0].directTimer2, 0.0f);

    // Hints on leave the tracker's switch as it is.
    s.Hints = 1;
    PC_SettingsToGameVariables();
    EXPECT_EQ(g_gameTracker.debugFlags, 0x800000u);
}

TEST_F(SettingsTest, AfterPlayTheGamesChoicesAreStored) {
    PC_SetDefaultSettings();
    const struct {
        int32_t row;
        float value;
    } rows[] = {{GV_LANGUAGE, 3},        {GV_SUBTITLE_LANGUAGE, 1}, {GV_MOUSE_SENSITIVITY, 12},
                {GV_WIDESCREEN, 1},      {GV_COMBAT_MODE, 2},       {GV_INVERT_CAMERA_X, -1},
                {GV_INVERT_CAMERA_Y, 1}, {GV_INVERT_AIM_X, -1},     {GV_INVERT_AIM_Y, 1}};
    for (const auto& r : rows) GAMEVAR_Set(r.row, r.value, false);
    SOUND_SetVoiceVolume(40);
    SOUND_SetMusicVolume(50);
    SOUND_SetSfxVolume(60);
    PADSHOCK_Disable();
    // The same bit read the other way: set in the tracker, it is stored as Hints = 0.
    g_gameTracker.debugFlags = 0x800000;
    // Brings the whole record up to date but writes only part of it to the file; a later
    // PC_SaveSettings has to store the remainder.
    PC_StoreSettingsAfterPlay();

    const PCSettings& s = g_pcSettings;
    EXPECT_EQ(s.Language, 3);
    EXPECT_EQ(s.SubtitleLanguage, 1);
    EXPECT_EQ(s.MouseSensitivity, 12);
    EXPECT_EQ(s.VoVolume, 40);
    EXPECT_EQ(s.MusicVolume, 50);
    EXPECT_EQ(s.SfxVolume, 60);
    EXPECT_EQ(s.Hints, 0);
    EXPECT_EQ(s.Vibration, 0);
    EXPECT_EQ(s.Widescreen, 1);
    EXPECT_EQ(s.CombatMode, 2);
    const std::string file = ReadText(SettingsFile());
    for (const char* line :
         {"Language = 3", "SubtitleLanguage = 1", "Vibration = 0", "Widescreen = 1", "CombatMode = 2",
          "CameraXInverted = -1", "CameraYInverted = 1", "AimXInverted = -1", "AimYInverted = 1", "Gamepad = \"\""})
        EXPECT_TRUE(Contains(file, line)) << line << "\n" << file;
    // The volumes and the rest wait for the save that follows.
    EXPECT_EQ(file.find("VoVolume"), std::string::npos) << file;
    EXPECT_EQ(file.find("MouseSensitivity"), std::string::npos) << file;
}

TEST_F(SettingsTest, GraphicsRecordAndGameVariablesMirrorEachOther) {
    // Must exist before the options are applied: the modes it lists decide whether the new mode is
    // accepted, and it takes over the resulting record.
    RecordedManager manager({TwoModeAdapter()});
    PC_SetDefaultSettings();
    GraphicsSettings& g = g_pcSettings.graphics;
    g.modeId = 0x3C300400;
    g.useShader30 = 0;
    g.antiAliasing = 8;
    g.enableFullscreenEffects = 1;
    g.enableDepthOfField = 0;
    g.enableShadows = 1;
    g.useShader20 = 1;
    g.enableReflection = 0;
    g.enableWaterFX = 1;
    g.brightness = 0.25f;
    g.contrast = 0.75f;
    PC_GraphicsSettingsToGameVariables();
    // Rows are given by number here. Rows 28 to 30 are the mode id taken apart into width, height
    // and refresh rate, and switches arrive as 0 or 1.
    const struct {
        int32_t row;
        float value;
    } rows[] = {{4, 0.25f}, {5, 0.75f}, {21, 1}, {22, 1},    {23, 1},   {24, 8},
                {25, 0},    {26, 0},    {27, 1}, {28, 1024}, {29, 768}, {30, 60}};
    for (const auto& r : rows) EXPECT_EQ(GAMEVAR_Get(r.row), r.value) << "row " << r.row;

    // Each option the menus change goes back into a record the device takes.
    const struct {
        int32_t row;
        float value;
    } changes[] = {{4, 0.5f}, {5, 0.25f}, {21, 0}, {22, 0},   {23, 0},   {24, 2},
                   {25, 1},   {26, 1},    {27, 0}, {28, 800}, {29, 600}, {30, 75}};
    // Every value differs from the one the record gave the same row, so an option that is not
    // carried back keeps its old value and fails below.
    for (const auto& c : changes) GAMEVAR_Set(c.row, c.value, false);
    const GraphicsSettings before = g;
    EXPECT_EQ(PC_ApplyGraphicsOptions(), 1);
    // The id is packed again from rows 28 to 30, and 800 x 600 at 75 Hz is a mode the adapter
    // lists.
    EXPECT_EQ(g.modeId, 800u | 600u << 12 | 75u << 24);
    // Applying adds 0.001 to both values. Since saving cuts off after the hundredths, 0.501 is
    // stored as 50 even if the menu's 0.5 had come out a trace too small.
    EXPECT_FLOAT_EQ(g.brightness, 0.501f);
    EXPECT_FLOAT_EQ(g.contrast, 0.251f);
    EXPECT_EQ(g.antiAliasing, 2u);
    EXPECT_EQ(g.useShader20, 0);
    EXPECT_EQ(g.enableFullscreenEffects, 0);
    EXPECT_EQ(g.enableShadows, 0);
    EXPECT_EQ(g.enableDepthOfField, 1);
    EXPECT_EQ(g.enableReflection, 1);
    EXPECT_EQ(g.enableWaterFX, 0);
    // The ten fields the options may change are set back on a copy. If that copy then equals the
    // record from before, no other field was touched.
    GraphicsSettings untouched = g;
    untouched.modeId = before.modeId;
    untouched.brightness = before.brightness;
    untouched.contrast = before.contrast;
    untouched.antiAliasing = before.antiAliasing;
    untouched.useShader20 = before.useShader20;
    untouched.enableFullscreenEffects = before.enableFullscreenEffects;
    untouched.enableShadows = before.enableShadows;
    untouched.enableDepthOfField = before.enableDepthOfField;
    untouched.enableReflection = before.enableReflection;
    untouched.enableWaterFX = before.enableWaterFX;
    EXPECT_EQ(memcmp(&untouched, &before, sizeof before), 0);
    // The device manager must hold the same record as the settings, byte for byte.
    EXPECT_EQ(memcmp(&g_pcDeviceManager->GetSettings(), &g, sizeof g), 0);
}

TEST_F(SettingsTest, AModeTheAdapterLacksIsRefusedAndTheOldOneComesBack) {
    RecordedManager manager({TwoModeAdapter()});
    PC_SetDefaultSettings();
    g_pcSettings.graphics.modeId = 0x3C300400;
    g_pcSettings.graphics.brightness = 0.25f;
    PC_GraphicsSettingsToGameVariables();
    const GraphicsSettings before = g_pcSettings.graphics;
    // No mode of the adapter matches these three values, which makes the apply call return 0.
    GAMEVAR_Set(GV_DISPLAY_WIDTH, 5000.0f, false);
    GAMEVAR_Set(GV_DISPLAY_HEIGHT, 3000.0f, false);
    GAMEVAR_Set(GV_DISPLAY_REFRESH, 85.0f, false);
    // This change would be valid by itself, but the options are taken or refused as a whole, so it
    // is undone along with the mode.
    GAMEVAR_Set(GV_GRAPHICS_FLOAT1, 0.75f, false);
    EXPECT_EQ(PC_ApplyGraphicsOptions(), 0);
    EXPECT_EQ(memcmp(&g_pcSettings.graphics, &before, sizeof before), 0);
    // After a refusal the variables are filled from the old record again, so the menus show what
    // is really in use.
    EXPECT_EQ(GAMEVAR_Get(GV_DISPLAY_WIDTH), 1024.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_DISPLAY_HEIGHT), 768.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_DISPLAY_REFRESH), 60.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_GRAPHICS_FLOAT1), 0.25f);
}

// The settings file never holds a mode id that names no mode: full screen
// with id 0 is stored as the mode a device shows for it.
TEST_F(SettingsTest, SavedSettingsNameAModeOfTheAdapter) {
    RecordedManager manager({TwoModeAdapter()});
    PC_SetDefaultSettings();
    // The test means something only while the default id is 0, the id that names no mode.
    ASSERT_EQ(g_pcSettings.graphics.modeId, 0u);
    PC_SaveSettings();
    GraphicsSettings stored;
    // Reads the stored values into a separate record, so the result comes from what was saved and
    // not from g_pcSettings.
    ASSERT_TRUE(RENDER_LoadSettings(PC_GRAPHICS_KEY, &stored));
    EXPECT_EQ(stored.modeId, RENDER_PackModeID(1024, 768, 60));
    EXPECT_TRUE(manager->HasModeId(0, stored.modeId));
}

TEST_F(SettingsTest, SetupDialogTextsComeFromTheLocalizedTable) {
    // Static, so the texts and the pointers to them stay valid after the body returns, until
    // TearDown removes the table. They are cleared first because they would keep their contents if
    // the test ran again in the same process.
    static std::vector<std::string> texts;
    static std::vector<const char*> table;
    texts.clear();
    table.clear();
    // Each text carries its row number, so a wrong label on a control shows which row it came
    // from.
    for (int i = 0; i < 70; ++i) texts.push_back("text " + std::to_string(i));
    // Pointers are taken only once all texts are in, because a growing vector moves its strings
    // and with them the characters of short ones.
    for (const std::string& text : texts) table.push_back(text.c_str());
    texts[65] = "%d by %d";
    // The pointer is taken again because assigning to a string may move its characters.
    table[65] = texts[65].c_str();
    LoadKitLocals(table.data(), int32_t(table.size()));
    // Must follow the loading of the table and come before the dialog is built, so that the dialog
    // opens with the table's texts.
    PC_LocalizeSetupDialog();

    RecordedManager manager({TwoModeAdapter()});
    SetupDialog dialog(false, false, kDefaultGraphicsSettings);
    dialog.Open();
    EXPECT_STREQ(dialog.GetTitle(), "text 49");
    // Row 65 is the format for a resolution, filled with width and height; the refresh rate is not
    // shown.
    EXPECT_EQ(dialog.Find(SETUPDLG_RESOLUTION_LIST)->items, (std::vector<std::string>{"1024 by 768", "800 by 600"}));
    // Pairs control ids with table rows 47 to 64. Row 49 is the title, checked above, and row 59
    // has no control in this list.
    const struct {
        int32_t control;
        const char* text;
    } controls[] = {{1042, "text 47"}, {2, "text 48"},    {1029, "text 50"}, {1025, "text 51"},
                    {1041, "text 52"}, {1034, "text 53"}, {1016, "text 54"}, {1045, "text 55"},
                    {1035, "text 56"}, {1007, "text 57"}, {1046, "text 58"}, {1, "text 60"},
                    {1027, "text 61"}, {1031, "text 62"}, {1026, "text 63"}, {3, "text 64"}};
    for (const auto& c : controls) EXPECT_EQ(dialog.Find(c.control)->text, c.text) << c.control;
    // The texture switch keeps its own label rather than the resolution format.
    EXPECT_EQ(dialog.Find(SETUPDLG_DISABLE_32BIT_TEXTURES)->text, "Disable 32bit Textures");
}

}  // namespace

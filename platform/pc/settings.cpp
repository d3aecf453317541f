/*
 * Keeps g_pcSettings in step with the registry, the game variables, the sound layer and the
 * graphics device. At start-up PC_LoadSettings fills it from defaults and stored values, and
 * PC_ReadUserSettings adds the player's choices once g_pcSkuIndex is known.
 * PC_SettingsToGameVariables then hands the result to the running game. After play the data flows
 * back: PC_StoreSettingsAfterPlay collects the current values and stores part of them, while
 * PC_SaveSettings writes the option tables and the graphics record. Graphics changes made in the
 * game go through PC_ApplyGraphicsOptions, which replaces the record only when the device accepts
 * it.
 */
#include "platform/pc/settings.h"

#include <cstring>

#include "audio/sound_groups.h"
#include "core/game_variables.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/window.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/pc/setup_dialog.h"
#include "render/port/port.h"
#include "ui/localization.h"
#include "world/game_tracker.h"

PCSettings g_pcSettings;

namespace {

// A bit of g_gameTracker.debugFlags with the opposite sense of the Hints setting: Hints 0 means
// the bit is set.
constexpr uint32_t kHintsOffFlag = 0x800000;

// Row numbers handed to GAMEVAR_Get and GAMEVAR_Set, so they must agree with the game variable
// table.
enum GraphicsVariable : int32_t {
    GV_GFX_SHADER20 = 21,
    GV_GFX_FULLSCREEN_EFFECTS = 22,
    GV_GFX_SHADOWS = 23,
    GV_GFX_ANTI_ALIASING = 24,
    GV_GFX_DEPTH_OF_FIELD = 25,
    GV_GFX_REFLECTION = 26,
    GV_GFX_WATER_FX = 27,
};

struct LanguageName {
    const char* name;
    int32_t language;
};

// Numbers 5, 6 and 8 have no name here, the same gap that IsSubtitleLanguage rejects.
const LanguageName kLanguageNames[] = {
    {"English", 0}, {"French", 1}, {"German", 2},  {"Italian", 3},
    {"Spanish", 4}, {"Polish", 7}, {"Russian", 9}, {"Czech", 10},
};

// Pairs a control of the setup dialog with the number of its text in the localization table.
struct DialogText {
    int32_t control;
    int32_t text;
};

// Control 1030 keeps its built-in label: text 65 is the resolution format,
// which would label the switch with "%d x %d".
const DialogText kDialogTexts[] = {
    {SETUPDLG_BRIGHTNESS, 47},         {SETUPDLG_CANCEL, 48},          {SETUPDLG_CONTRAST, 50},
    {SETUPDLG_DISPLAY_ADAPTER, 51},    {SETUPDLG_ANTI_ALIASING, 52},   {SETUPDLG_DEPTH_OF_FIELD, 53},
    {SETUPDLG_FULLSCREEN_EFFECTS, 54}, {SETUPDLG_REFLECTIONS, 55},     {SETUPDLG_ENABLE_SHADOWS, 56},
    {SETUPDLG_ENABLE_VSYNC, 57},       {SETUPDLG_WATER_EFFECTS, 58},   {SETUPDLG_OK, 60},
    {SETUPDLG_REFRESH_RATE, 61},       {SETUPDLG_RENDERING_SETUP, 62}, {SETUPDLG_RESOLUTION, 63},
    {SETUPDLG_SET_TO_DEFAULT, 64},
};
constexpr int kDialogTitleText = 49;
constexpr int kResolutionFormatText = 65;

// Ties a registry value name to the field that holds it, so that reading and writing loop over the
// same table and cannot disagree about a name. The field has to be an int32_t, because the value
// is stored as a DWORD.
struct IntValue {
    const char* name;
    int32_t PCSettings::*field;
};

// The user's options that start-up reads and every save writes.
const IntValue kOptionValues[] = {
    {"MouseSensitivity", &PCSettings::MouseSensitivity},
    {"EAXSupport", &PCSettings::EAXSupport},
    {"UseReverb", &PCSettings::UseReverb},
    {"DisableForceFeedback", &PCSettings::DisableForceFeedback},
    {"DontPauseOnFocusLoss", &PCSettings::DontPauseOnFocusLoss},
    {"VoVolume", &PCSettings::VoVolume},
    {"MusicVolume", &PCSettings::MusicVolume},
    {"SfxVolume", &PCSettings::SfxVolume},
    {"Hints", &PCSettings::Hints},
};

// The choices the menus change during play.
const IntValue kPlayValues[] = {
    {"Vibration", &PCSettings::Vibration},
    {"Widescreen", &PCSettings::Widescreen},
    {"CombatMode", &PCSettings::CombatMode},
    {"CameraXInverted", &PCSettings::CameraXInverted},
    {"CameraYInverted", &PCSettings::CameraYInverted},
    {"AimXInverted", &PCSettings::AimXInverted},
    {"AimYInverted", &PCSettings::AimYInverted},
};

// These three stand outside the tables because PC_SaveSettings does not write them. ExtendedDialog
// is only read, and the two languages are read by PC_ReadUserSettings and written after play.
const IntValue kExtendedDialog = {"ExtendedDialog", &PCSettings::ExtendedDialog};
const IntValue kLanguage = {"Language", &PCSettings::Language};
const IntValue kSubtitleLanguage = {"SubtitleLanguage", &PCSettings::SubtitleLanguage};

// A missing or unreadable value leaves the field as it is.
bool ReadInt(HostRegKey key, const IntValue& value) {
    uint32_t stored;
    if (!HOST_RegReadDword(key, value.name, &stored)) return false;
    // The cast brings negative values back: WriteInt stores -1 as 0xFFFFFFFF, and it returns here
    // as -1. The subtitle language and the inversion settings depend on this.
    g_pcSettings.*value.field = int32_t(stored);
    return true;
}

void WriteInt(HostRegKey key, const IntValue& value) {
    HOST_RegWriteDword(key, value.name, uint32_t(g_pcSettings.*value.field));
}

void ReadGamepad(HostRegKey key) {
    HOST_RegReadString(key, "Gamepad", g_pcSettings.Gamepad, sizeof g_pcSettings.Gamepad);
}

// The field is copied into a buffer one byte longer, so the string is terminated even when all 128
// bytes of the field are in use.
void WriteGamepad(HostRegKey key) {
    char text[sizeof g_pcSettings.Gamepad + 1];
    memcpy(text, g_pcSettings.Gamepad, sizeof g_pcSettings.Gamepad);
    text[sizeof g_pcSettings.Gamepad] = 0;
    HOST_RegWriteString(key, "Gamepad", text);
}

// Spreads the packed mode id over the three display rows. PC_ApplyGraphicsOptions goes the other
// way and looks up a mode id from the same rows.
void DisplayModeToGameVariables() {
    uint32_t width, height;
    uint8_t refresh;
    RENDER_UnpackModeID(g_pcSettings.graphics.modeId, &width, &height, &refresh);
    GAMEVAR_Set(GV_DISPLAY_WIDTH, float(width), true);
    GAMEVAR_Set(GV_DISPLAY_HEIGHT, float(height), true);
    GAMEVAR_Set(GV_DISPLAY_REFRESH, float(refresh), true);
}

uint8_t GetSwitch(int32_t row) {
    return GAMEVAR_Get(row) != 0.0f ? 1 : 0;
}

float Switch(uint8_t value) {
    return value != 0 ? 1.0f : 0.0f;
}

// Accepts -1 (none) and the numbers in kLanguageNames: 0 to 4, 7, 9 and 10.
bool IsSubtitleLanguage(int32_t language) {
    return language >= -1 && language <= 10 && language != 5 && language != 6 && language != 8;
}

}  // namespace

int32_t PC_LanguageFromString(const char* name) {
    for (const LanguageName& entry : kLanguageNames)
        if (strcmp(entry.name, name) == 0) return entry.language;
    return 0;
}

GraphicsSettings* PC_GetDefaultGraphicsSettings(GraphicsSettings* settings) {
    *settings = kDefaultGraphicsSettings;
    return settings;
}

// Wipes the whole record, including the pad text and the data disc root, so it has to run before
// anything else is filled in.
void PC_SetDefaultSettings() {
    PCSettings& s = g_pcSettings;
    // Fields not named below stay zero, which makes English (0) the default language and leaves
    // vibration and widescreen off. The graphics record is zeroed too and gets its own defaults at
    // the end.
    memset(&s, 0, sizeof s);
    s.width = 800;
    s.height = 600;
    s.UseReverb = 1;
    s.MouseSensitivity = 10;
    s.MusicVolume = 128;
    s.SfxVolume = 128;
    s.VoVolume = 128;
    s.Hints = 1;
    s.SubtitleLanguage = -1;
    // The inversion settings default to 1 or -1 rather than to a 0/1 switch, so zero is not a
    // default for them.
    s.CameraXInverted = 1;
    s.CameraYInverted = -1;
    s.AimXInverted = 1;
    s.AimYInverted = -1;
    s.FullInstall = 1;
    PC_GetDefaultGraphicsSettings(&s.graphics);
}

// Later sources override earlier ones, and a value that is not found leaves the default standing.
// A return of 0 still leaves a filled record behind, made of defaults and whatever was read up to
// that point.
int32_t PC_LoadSettings() {
    PC_SetDefaultSettings();
    if (const HostRegKey machine = HOST_RegOpenKey(HOST_REG_LOCAL_MACHINE, PC_SETTINGS_KEY)) {
        uint32_t fullInstall;
        if (HOST_RegReadDword(machine, "FullInstall", &fullInstall)) g_pcSettings.FullInstall = int32_t(fullInstall);
        char language[32];
        // A name that is not in kLanguageNames gives 0, so an unknown installation language
        // becomes English.
        if (HOST_RegReadString(machine, "LanguageString", language, sizeof language))
            g_pcSettings.Language = PC_LanguageFromString(language);
        HOST_RegCloseKey(machine);
    }

    // Without a graphics record the user's options are not read at all, even if they exist, and
    // they keep their defaults.
    if (!RENDER_LoadSettings(PC_GRAPHICS_KEY, &g_pcSettings.graphics)) return 0;
    PC_GraphicsSettingsToGameVariables();

    const HostRegKey user = HOST_RegOpenKey(HOST_REG_CURRENT_USER, PC_SETTINGS_KEY);
    if (!user) return 0;
    for (const IntValue& value : kOptionValues) ReadInt(user, value);
    ReadGamepad(user);
    ReadInt(user, kExtendedDialog);
    HOST_RegCloseKey(user);

    DisplayModeToGameVariables();
    return 1;
}

// Runs after PC_LoadSettings and overrides it. When the user's key is missing, the language from
// the installation and the other defaults remain.
void PC_ReadUserSettings() {
    const HostRegKey user = HOST_RegOpenKey(HOST_REG_CURRENT_USER, PC_SETTINGS_KEY);
    if (!user) return;
    // The edition check applies only to a language the user has stored. In edition 1 a stored 0
    // becomes 7 while 10 stays; in edition 2 any stored number becomes 9.
    if (ReadInt(user, kLanguage)) {
        // The Polish/Czech edition offers Czech and Polish, the Russian one
        // Russian alone.
        if (g_pcSkuIndex == 1 && g_pcSettings.Language != 10) g_pcSettings.Language = 7;
        if (g_pcSkuIndex == 2) g_pcSettings.Language = 9;
    }
    ReadInt(user, kSubtitleLanguage);
    for (const IntValue& value : kPlayValues) ReadInt(user, value);
    ReadGamepad(user);
    HOST_RegCloseKey(user);
}

// If the user's key cannot be created, the options are skipped, but the graphics record is still
// saved and mirrored.
void PC_SaveSettings() {
    if (const HostRegKey user = HOST_RegCreateKey(HOST_REG_CURRENT_USER, PC_SETTINGS_KEY)) {
        for (const IntValue& value : kOptionValues) WriteInt(user, value);
        for (const IntValue& value : kPlayValues) WriteInt(user, value);
        WriteGamepad(user);
        HOST_RegCloseKey(user);
    }
    // This step can change the record, so it comes before the save and the mirroring; that way the
    // registry and the game variables receive the same mode id.
    RENDER_SettleModeId(g_pcDeviceManager, &g_pcSettings.graphics);
    RENDER_SaveSettings(PC_GRAPHICS_KEY, &g_pcSettings.graphics);
    PC_GraphicsSettingsToGameVariables();
}

// The graphics record is taken back in memory but not written here. The same holds for the
// volumes, the hints and the mouse sensitivity, which reach the registry through PC_SaveSettings.
void PC_StoreSettingsAfterPlay() {
    PCSettings& s = g_pcSettings;
    if (g_pcDeviceManager) s.graphics = g_pcDeviceManager->GetSettings();
    s.Language = GAMEVAR_GetInt(GV_LANGUAGE);
    s.SubtitleLanguage = GAMEVAR_GetInt(GV_SUBTITLE_LANGUAGE);
    s.MouseSensitivity = GAMEVAR_GetInt(GV_MOUSE_SENSITIVITY);

    // The values above are taken back even if this fails; those below then keep what they held
    // before play.
    const HostRegKey user = HOST_RegCreateKey(HOST_REG_CURRENT_USER, PC_SETTINGS_KEY);
    if (!user) return;
    s.VoVolume = SOUND_GetVoiceVolume();
    s.MusicVolume = SOUND_GetMusicVolume();
    s.SfxVolume = SOUND_GetSfxVolume();
    s.Hints = (g_gameTracker.debugFlags & kHintsOffFlag) ? 0 : 1;
    // Vibration is taken from the pad layer's own state, not from its game variable.
    s.Vibration = PADSHOCK_IsEnabled() ? 1 : 0;
    s.Widescreen = GAMEVAR_GetInt(GV_WIDESCREEN);
    s.CombatMode = GAMEVAR_GetInt(GV_COMBAT_MODE);
    s.CameraXInverted = GAMEVAR_GetInt(GV_INVERT_CAMERA_X);
    s.CameraYInverted = GAMEVAR_GetInt(GV_INVERT_CAMERA_Y);
    s.AimXInverted = GAMEVAR_GetInt(GV_INVERT_AIM_X);
    s.AimYInverted = GAMEVAR_GetInt(GV_INVERT_AIM_Y);

    WriteInt(user, kLanguage);
    WriteInt(user, kSubtitleLanguage);
    for (const IntValue& value : kPlayValues) WriteInt(user, value);
    WriteGamepad(user);
    HOST_RegCloseKey(user);
}

void PC_SettingsToGameVariables() {
    PCSettings& s = g_pcSettings;
    SOUND_SetVoiceVolume(s.VoVolume);
    SOUND_SetMusicVolume(s.MusicVolume);
    SOUND_SetSfxVolume(s.SfxVolume);
    GFX_SetWidescreenMode(s.Widescreen != 0);
    // The default sensitivity of 10 gives 16.2; the added 0.2 keeps the factor above zero when the
    // setting is 0.
    g_mouseFactor = float(s.MouseSensitivity) * 1.6f + 0.2f;
    if (s.Hints == 0) g_gameTracker.debugFlags |= kHintsOffFlag;

    // The registry can hold any number, so a value such as 5 or 11 is turned into -1. It is
    // corrected in the record itself, before the game variable is set from it.
    if (!IsSubtitleLanguage(s.SubtitleLanguage)) s.SubtitleLanguage = -1;

    // Stored first without the callback, so that the callback sees no change
    // and does not pulse the pad.
    GAMEVAR_Set(GV_VIBRATION, float(s.Vibration), false);
    GAMEVAR_Set(GV_VIBRATION, float(s.Vibration), true);
    GAMEVAR_Set(GV_SFX_VOLUME, float(s.SfxVolume), true);
    GAMEVAR_Set(GV_MUSIC_VOLUME, float(s.MusicVolume), true);
    GAMEVAR_Set(GV_VOICE_VOLUME, float(s.VoVolume), true);
    GAMEVAR_Set(GV_LANGUAGE, float(s.Language), true);
    GAMEVAR_Set(GV_SUBTITLE_LANGUAGE, float(s.SubtitleLanguage), true);
    GAMEVAR_Set(GV_MOUSE_SENSITIVITY, float(s.MouseSensitivity), true);
    GAMEVAR_Set(GV_WIDESCREEN, float(s.Widescreen), true);
    GAMEVAR_Set(GV_COMBAT_MODE, float(s.CombatMode), true);
    GAMEVAR_Set(GV_INVERT_CAMERA_X, float(s.CameraXInverted), true);
    GAMEVAR_Set(GV_INVERT_CAMERA_Y, float(s.CameraYInverted), true);
    GAMEVAR_Set(GV_INVERT_AIM_X, float(s.AimXInverted), true);
    GAMEVAR_Set(GV_INVERT_AIM_Y, float(s.AimYInverted), true);

    // These two inversions belong to the pad mapping, not to PCSettings. Without a mapping the
    // rows keep their values.
    if (const ControllerMapping* mapping = PAD_GetMapping(0)) {
        GAMEVAR_Set(GV_INVERT_AXIS2, Switch(mapping->GetInverted(2)), false);
        GAMEVAR_Set(GV_INVERT_AXIS3, Switch(mapping->GetInverted(3)), false);
    }
}

void PC_GraphicsSettingsToGameVariables() {
    const GraphicsSettings& g = g_pcSettings.graphics;
    // Rows 4 and 5 apply the record when notified; this only mirrors it.
    GAMEVAR_Set(GV_GRAPHICS_FLOAT1, g.brightness, false);
    GAMEVAR_Set(GV_GRAPHICS_FLOAT2, g.contrast, false);
    GAMEVAR_Set(GV_GFX_SHADER20, float(g.useShader20), true);
    GAMEVAR_Set(GV_GFX_FULLSCREEN_EFFECTS, Switch(g.enableFullscreenEffects), true);
    GAMEVAR_Set(GV_GFX_SHADOWS, Switch(g.enableShadows), true);
    GAMEVAR_Set(GV_GFX_ANTI_ALIASING, float(g.antiAliasing), true);
    GAMEVAR_Set(GV_GFX_DEPTH_OF_FIELD, Switch(g.enableDepthOfField), true);
    GAMEVAR_Set(GV_GFX_REFLECTION, float(g.enableReflection), true);
    GAMEVAR_Set(GV_GFX_WATER_FX, float(g.enableWaterFX), true);
    DisplayModeToGameVariables();
}

// Works on a copy, so fields without a game variable, such as the adapter and the fullscreen
// switch, keep their present values. Without a device manager the mode id becomes 0, but that
// record is never applied because the check below fails first.
uint8_t PC_ApplyGraphicsOptions() {
    GraphicsSettings settings = g_pcSettings.graphics;
    PCDeviceManager* manager = g_pcDeviceManager;
    settings.modeId = manager ? manager->FindModeId(settings.adapter, uint32_t(GAMEVAR_GetInt(GV_DISPLAY_WIDTH)),
                                                    uint32_t(GAMEVAR_GetInt(GV_DISPLAY_HEIGHT)),
                                                    uint32_t(GAMEVAR_GetInt(GV_DISPLAY_REFRESH)))
                              : 0;
    // The record stores whole percent and truncates; the small addition keeps
    // a value such as 0.55 from coming back as 0.54.
    settings.brightness = GAMEVAR_Get(GV_GRAPHICS_FLOAT1) + 0.001f;
    settings.contrast = GAMEVAR_Get(GV_GRAPHICS_FLOAT2) + 0.001f;
    settings.antiAliasing = uint32_t(GAMEVAR_GetInt(GV_GFX_ANTI_ALIASING));
    settings.enableFullscreenEffects = GetSwitch(GV_GFX_FULLSCREEN_EFFECTS);
    settings.enableDepthOfField = GetSwitch(GV_GFX_DEPTH_OF_FIELD);
    settings.enableShadows = GetSwitch(GV_GFX_SHADOWS);
    settings.useShader20 = GetSwitch(GV_GFX_SHADER20);
    settings.enableReflection = GetSwitch(GV_GFX_REFLECTION);
    settings.enableWaterFX = GetSwitch(GV_GFX_WATER_FX);
    // g_pcSettings.graphics is still untouched here, so mirroring it again puts the last accepted
    // values back into the menu's rows.
    if (!manager || !manager->ApplySettings(g_pcMainWindow, settings)) {
        PC_GraphicsSettingsToGameVariables();
        return 0;
    }
    g_pcSettings.graphics = settings;
    return 1;
}

// Only texts the table holds are handed over: until then the dialog keeps its
// own English ones.
void PC_LocalizeSetupDialog() {
    // Texts from an earlier call go first, so a text missing from the present language does not
    // leave one of another language behind.
    RENDER_ClearSetupDialogTexts();
    if (const char* title = LOCALS_GetTextOr(kDialogTitleText, nullptr)) RENDER_SetSetupDialogTitle(title);
    if (const char* format = LOCALS_GetTextOr(kResolutionFormatText, nullptr)) RENDER_SetResolutionFormat(format);
    for (const DialogText& entry : kDialogTexts)
        if (const char* text = LOCALS_GetTextOr(entry.text, nullptr)) RENDER_AddSetupDialogText(entry.control, text);
}

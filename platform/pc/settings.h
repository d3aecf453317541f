#pragma once
#include <cstdint>

#include "render/pc/graphics_settings.h"

// The user's settings, zero until they are loaded. The fields named like
// settings values are stored under those names.
struct PCSettings {
    int32_t width;
    int32_t height;
    int32_t DisableForceFeedback;
    int32_t DontPauseOnFocusLoss;
    int32_t ExtendedDialog;
    int32_t EAXSupport;
    int32_t UseReverb;
    int32_t MouseSensitivity;
    int32_t MusicVolume;
    int32_t SfxVolume;
    int32_t VoVolume;
    int32_t Hints;
    int32_t Language;
    int32_t SubtitleLanguage;  // -1 none
    int32_t Vibration;
    int32_t Widescreen;
    int32_t CombatMode;
    int32_t CameraXInverted;
    int32_t CameraYInverted;
    int32_t AimXInverted;
    int32_t AimYInverted;
    char Gamepad[128];  // the chosen pad's identity text, or "Disabled"
    int32_t FullInstall;
    char dataDiscRoot[512];
    GraphicsSettings graphics;
};

extern PCSettings g_pcSettings;

// Settings keys: the installation values under the local machine, the user's
// options under the current user, with the graphics record and the key
// bindings in subkeys.
constexpr char PC_SETTINGS_KEY[] = "SOFTWARE\\Ostrevane\\Orvanta: Halcyra";
constexpr char PC_GRAPHICS_KEY[] = "SOFTWARE\\Ostrevane\\Orvanta: Halcyra\\Graphics";
constexpr char PC_INPUT_KEY[] = "SOFTWARE\\Ostrevane\\Orvanta: Halcyra\\Input";

// Zeroes the settings and sets every default.
void PC_SetDefaultSettings();
// Defaults, then the installation values, the graphics record and the
// user's options. 1 when the stored settings are usable; 0 when the graphics
// record or the user's key is missing (start-up then forces the setup
// dialog).
int32_t PC_LoadSettings();
// The user's language, subtitle, vibration, display, combat and inversion
// choices and the pad; run once the edition is known, which may override
// the language.
void PC_ReadUserSettings();
// Writes the user's options and the graphics record, then hands the record
// to the game variables.
void PC_SaveSettings();
// Takes the options back from the game after play and writes the ones the
// menus change.
void PC_StoreSettingsAfterPlay();
// Hands the options to the sound layer, the display and the game variables.
void PC_SettingsToGameVariables();
// Game variables 4, 5 and 21 to 30 := the graphics record.
void PC_GraphicsSettingsToGameVariables();
// Builds a graphics record from the game variables and resets the device
// with it; 1 when the device took it, else the game variables get the old
// values back.
uint8_t PC_ApplyGraphicsOptions();
GraphicsSettings* PC_GetDefaultGraphicsSettings(GraphicsSettings* settings);
// The setup dialog's title, resolution format and control texts in the
// user's language.
void PC_LocalizeSetupDialog();
// The language number of an installation's language name; names compare
// exactly, and any other name gives 0 (English).
int32_t PC_LanguageFromString(const char* name);

#pragma once
#include <cstdint>

#include "render/graphics_settings.h"

// The user's settings, zero until they are loaded.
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
    int32_t SubtitleLanguage;
    int32_t Vibration;
    int32_t Widescreen;
    int32_t CombatMode;
    int32_t CameraXInverted;
    int32_t CameraYInverted;
    int32_t AimXInverted;
    int32_t AimYInverted;
    char Gamepad[128];
    int32_t FullInstall;
    char dataDiscRoot[512];
    GraphicsSettings graphics;
};

extern PCSettings g_pcSettings;

// Builds a graphics record from the game variables and resets the device with
// it; 1 when the device took it.
uint8_t PC_ApplyGraphicsOptions();

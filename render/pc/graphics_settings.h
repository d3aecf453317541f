#pragma once
#include <cstddef>
#include <cstdint>

// The renderer's record of graphics options, stored in the "Graphics"
// settings key. Layout as stored; the record is copied and compared as a
// whole, so the reserved bytes stay 0.
struct GraphicsSettings {
    uint32_t adapter;  // index into the device manager's adapter list
    uint32_t modeId;   // packed width, height and refresh rate; 0 = the adapter's first mode
    uint8_t fullscreen;
    uint8_t enableVSync;
    uint8_t reserved10[2];
    uint32_t antiAliasing;  // 0 or one multisample flag
    uint8_t enableFullscreenEffects;
    uint8_t enableDepthOfField;
    uint8_t useLowResDepthOfField;
    uint8_t enableShadows;
    uint8_t disableHardwareVP;
    uint8_t disable32BitTextures;
    uint8_t disableHardwareDXTC;
    uint8_t disablePureDevice;
    uint8_t useRefDevice;
    uint8_t useD3DFPUPreserve;
    uint8_t disableDriverManagement;
    uint8_t disableDynamicTextures;
    uint8_t disableNonPow2Textures;
    uint8_t disableHardwareShadowMaps;
    uint8_t disableNullRenderTargets;
    uint8_t dontDeferShaderCreation;
    uint8_t alwaysRenderZPassFirst;
    uint8_t createGameFourCC;
    uint8_t reserved34[2];
    float brightness;  // 0 to 1
    float contrast;    // 0 to 1
    uint8_t useShader20;
    uint8_t useShader30;
    uint8_t enableReflection;
    uint8_t enableWaterFX;
    uint8_t adapterIdentifier[16];  // the adapter's identity; all zero matches any adapter
    uint32_t bestTextureFilter;     // 256 = the adapter's best
};
static_assert(sizeof(GraphicsSettings) == 68);
static_assert(offsetof(GraphicsSettings, fullscreen) == 8);
static_assert(offsetof(GraphicsSettings, antiAliasing) == 12);
static_assert(offsetof(GraphicsSettings, enableFullscreenEffects) == 16);
static_assert(offsetof(GraphicsSettings, createGameFourCC) == 33);
static_assert(offsetof(GraphicsSettings, brightness) == 36);
static_assert(offsetof(GraphicsSettings, useShader20) == 44);
static_assert(offsetof(GraphicsSettings, adapterIdentifier) == 48);
static_assert(offsetof(GraphicsSettings, bestTextureFilter) == 64);

// The record a first start gets.
inline constexpr GraphicsSettings kDefaultGraphicsSettings = [] {
    GraphicsSettings s{};
    s.fullscreen = 1;
    s.enableFullscreenEffects = 1;
    s.enableDepthOfField = 1;
    s.enableShadows = 1;
    s.disableDynamicTextures = 1;
    s.alwaysRenderZPassFirst = 1;
    s.createGameFourCC = 1;
    s.brightness = 0.0f;
    s.contrast = 0.5f;
    s.useShader30 = 1;
    s.enableReflection = 1;
    s.enableWaterFX = 1;
    s.bestTextureFilter = 256;
    return s;
}();

// Texture filter levels: 0 point, 1 bilinear, 2 trilinear, 2 + n for n-times
// anisotropic; 256 in a record means the adapter's best.
constexpr uint32_t kBestTextureFilter = 256;

// A packed display mode id: width in bits 0 to 11, height in bits 12 to 23,
// refresh rate in hertz in bits 24 to 31.
constexpr uint32_t RENDER_PackModeID(uint32_t width, uint32_t height, uint32_t refresh) {
    return (width & 0xFFF) | (height & 0xFFF) << 12 | (refresh & 0xFF) << 24;
}
// Splits a packed id; returns the refresh rate.
uint8_t RENDER_UnpackModeID(uint32_t modeId, uint32_t* width, uint32_t* height, uint8_t* refresh);

class PCDeviceManager;

// The record as values of a settings key under the current user, one value
// per field with the field's name ("AdapterID", "Fullscreen", "Brightness",
// ...). Whole numbers throughout: switches 0 or 1, brightness and contrast in
// whole percent; "AdapterIdentifier" is a text
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
//
// Fills the record with the defaults, then reads the key. A value that is
// missing or unreadable gives 0, except EnableWaterFX, EnableReflection,
// DisableDynamicTextures, AlwaysRenderZPassFirst and CreateGameFourCC, which
// keep their defaults. False when the key does not exist (the record keeps
// the defaults).
bool RENDER_LoadSettings(const char* keyPath, GraphicsSettings* settings);
// Writes every value; nothing when the key cannot be created.
void RENDER_SaveSettings(const char* keyPath, const GraphicsSettings* settings);
// True when the record fits the manager's adapters: the adapter and its
// identity, the full-screen mode (an id of 0 fails), the filter level, and
// the effect and shader switches the adapter can honour.
bool RENDER_ValidateSettings(const PCDeviceManager* manager, const GraphicsSettings* settings);
// A record whose mode id names no mode of its adapter (an id of 0 among
// them) takes the mode a device made from an id of 0 shows, the adapter's
// first; so a stored record always names a mode. Nothing when the adapter is
// not there or lists no mode.
void RENDER_SettleModeId(const PCDeviceManager* manager, GraphicsSettings* settings);

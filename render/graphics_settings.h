#pragma once
#include <cstddef>
#include <cstdint>

// The renderer's record of graphics options, stored in the "Graphics"
// settings key. Layout as stored; the record is copied and compared as a
// whole, so the reserved bytes stay 0.
struct GraphicsSettings {
    uint32_t adapter;  // index into the adapter list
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

#pragma once
#include <cstddef>
#include <cstdint>

// The block of full-screen effect settings the effect set reads: one
// sub-block per effect, a resource type of loaded data (7368 bytes) and
// also built in memory.

struct DepthOfFieldSettings {       // A
    uint8_t gradingTables[9][256];  // table 3k + c: input channel k onto output c
    uint8_t blurGradingTables[9][256];
    uint8_t depthTable[256];  // blur amount by depth, nearest first
    float blurStrength;
    float blurOpacity;
    uint32_t tint;
    uint8_t useDepthTable;
    uint8_t useGradingTables;
    uint8_t enable;
    uint8_t unread[17];
};
struct BloomSettings {  // B
    uint8_t gradingTables[9][256];
    float blurStrength;
    float intensity;
    uint8_t useTables;
    uint8_t enable;
    uint8_t unread[6];
};
struct NoiseSettings {  // C
    uint32_t colour;
    uint32_t opacity;
    uint32_t secondAmount;
    uint32_t tileScale;  // 64: one noise tile per cell
    uint8_t enable;
    uint8_t unread[3];
};
struct ObjectGlowSettings {  // D
    float blurStrength;
    float intensity;
    uint8_t enable;
    uint8_t unread[3];
};
struct EchoSettings {  // E
    float opacity;
    float brightness;
    float blurStrength;
    float zoomX, zoomY;
    float turnX, turnY;
    uint32_t colour;
    uint8_t enable;
    uint8_t unread[23];
};
struct PulseBloomSettings {  // F
    float firstLevel, secondLevel;
    float rise, fall;
    float hold;
    float blurStrength;
    uint8_t unread;
    uint8_t enable;
    uint8_t unread2[2];
};
struct WaveSettings {  // G
    float horizontal, vertical;
    float frequency;
    float drift;
    float opacity;
    uint32_t colour;
    uint8_t global;
    uint8_t enable;
    uint8_t unread[2];
};
struct ObjectBlurSettings {  // H
    float blurStrength;
    uint8_t enable;
    uint8_t unread[3];
};

struct FullscreenEffectSettings {
    DepthOfFieldSettings depthOfField;
    BloomSettings bloom;
    NoiseSettings noise;
    ObjectGlowSettings objectGlow;
    EchoSettings echo;
    PulseBloomSettings pulseBloom;
    WaveSettings wave;
    ObjectBlurSettings objectBlur;
};
static_assert(sizeof(FullscreenEffectSettings) == 7368);
static_assert(offsetof(FullscreenEffectSettings, bloom) == 4896);
static_assert(offsetof(FullscreenEffectSettings, noise) == 7216);
static_assert(offsetof(FullscreenEffectSettings, objectGlow) == 7236);
static_assert(offsetof(FullscreenEffectSettings, echo) == 7248);
static_assert(offsetof(FullscreenEffectSettings, pulseBloom) == 7304);
static_assert(offsetof(FullscreenEffectSettings, wave) == 7332);
static_assert(offsetof(FullscreenEffectSettings, objectBlur) == 7360);

// The defaults: colour tables that map a channel onto itself hold the
// identity, the depth table is full, white colours, the noise tile scale 64,
// scales and zooms 1.
void FSEFFECT_InitSettings(FullscreenEffectSettings* settings);
// A loaded block: shorter than the block is a warning and the defaults.
void FSEFFECT_LoadSettings(FullscreenEffectSettings* settings, const void* data, uint32_t size);
// The settings block a data record of that id carries, as loaded data names
// them: null when there is no such record; a record shorter than the block
// gives the defaults, with a warning when it is met after another record.
const FullscreenEffectSettings* FSEFFECT_GetSettingsRecord(uint32_t id);

#pragma once
#include <cstdint>

// The settings of the full-screen effects: level code and the units write
// them, the effects read them each frame. Each effect number has its enable
// byte, float values, flag bytes and integer values by field number and a
// colour word; two table sets hold the 256-entry curves by curve number.
// Which field means what is the effects' own business.

constexpr int32_t kScreenEffectCount = 7;        // effect numbers 0 to 6
constexpr int32_t kScreenEffectFieldCount = 18;  // field numbers 0 to 17
constexpr int32_t kScreenEffectTableSets = 2;
constexpr int32_t kScreenEffectCurveCount = 39;  // curve numbers 0 to 38
constexpr int32_t kScreenEffectCurveSize = 256;

struct ScreenEffectSettings {
    uint8_t enable;
    uint8_t flags[kScreenEffectFieldCount];
    float values[kScreenEffectFieldCount];
    int32_t integers[kScreenEffectFieldCount];
    uint32_t colour;  // the first value in the low byte, the third in bits 16 to 23
};

struct FullscreenEffectSettings {
    ScreenEffectSettings effects[kScreenEffectCount];
    uint8_t curves[kScreenEffectTableSets][kScreenEffectCurveCount][kScreenEffectCurveSize];
};

// The block the level services edit and the effects read.
extern FullscreenEffectSettings g_fullscreenEffectSettings;

// The defaults: every effect off with its values, flags and integers 0 and
// its colour white; the colour curves that map a channel onto itself hold the
// identity (entry i = i), the depth curve 38 of set 0 is full (255) and the
// others are 0.
void FSEFFECT_InitSettings(FullscreenEffectSettings* settings);

#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

class RenderLightSource;

// Light kinds of a description. A spot light made into a light object may
// hang on an item the player carries.
constexpr uint32_t LIGHTKIND_POINT = 0;
constexpr uint32_t LIGHTKIND_SPOT = 1;
constexpr uint32_t LIGHTKIND_TUBE = 2;

// A light as data describes it, 6340 bytes (made by the lighting tools). The
// renderer makes light sources of it: the one of a unit's scene lights, made
// on first use and kept with the record, and the one a dynamic light holds
// (from a copy, its texture id turned into a texture). Only the fields the
// engine reads are named.
struct LightDescription {
    uint32_t kind;                          // 0: LIGHTKIND_*
    uint8_t enabled[2];                     // 4: a light object shows when either is set
    uint8_t spare6[2];
    uint32_t textureId;                     // 8
    float intensity;                        // 12: the template's own, for lights that give none
    Ptr32<RenderLightSource> runtimeSource;  // 16: null until made
    float range;                            // 20: how far a scene light of it reaches
    float coneAngle;                        // 24: radians, spot lights
    float width;                            // 28: tube lights
    uint8_t castsShadows;                   // 32
    uint8_t spare33[6307];
};
static_assert(sizeof(LightDescription) == 6340);
static_assert(offsetof(LightDescription, enabled) == 4);
static_assert(offsetof(LightDescription, textureId) == 8);
static_assert(offsetof(LightDescription, intensity) == 12);
static_assert(offsetof(LightDescription, runtimeSource) == 16);
static_assert(offsetof(LightDescription, range) == 20);
static_assert(offsetof(LightDescription, castsShadows) == 32);

#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

class LightTemplate;

// Light kinds of a description. A spot light made into a light object may
// hang on an item the player carries.
constexpr uint32_t LIGHTKIND_POINT = 0;
constexpr uint32_t LIGHTKIND_SPOT = 1;
constexpr uint32_t LIGHTKIND_TUBE = 2;

// A light as data describes it, 6340 bytes (made by the lighting tools). The
// renderer makes two things of a copy of it, its texture id turned into a
// texture: the light template of a unit's scene light, made on first use and
// kept with the record, and the light object a dynamic light holds. Only
// the fields the engine reads are named.
struct LightDescription {
    uint32_t kind;                          // 0: LIGHTKIND_*
    uint8_t enabled[2];                     // 4: a light object shows when either is set
    uint8_t spare6[2];
    uint32_t textureId;                     // 8
    float intensity;                        // 12: the template's own, for lights that give none
    Ptr32<LightTemplate> runtimeTemplate;   // 16: null until made
    uint8_t spare20[6320];
};
static_assert(sizeof(LightDescription) == 6340);
static_assert(offsetof(LightDescription, enabled) == 4);
static_assert(offsetof(LightDescription, textureId) == 8);
static_assert(offsetof(LightDescription, intensity) == 12);
static_assert(offsetof(LightDescription, runtimeTemplate) == 16);

#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

class LightTemplate;

// Light kinds of a description.
constexpr uint32_t LIGHTKIND_POINT = 0;
constexpr uint32_t LIGHTKIND_SPOT = 1;
constexpr uint32_t LIGHTKIND_TUBE = 2;

// A light as data describes it, 6340 bytes: the renderer makes a light
// template from a copy of it (its texture id turned into a texture) on first
// use and keeps the template with the record. Only the fields the engine
// reads are named.
struct LightDescription {
    uint32_t kind;
    uint32_t textureId;
    float intensity;  // the template's own, for lights that give none
    Ptr32<LightTemplate> runtimeTemplate;  // 12: null until made
    uint8_t spare16[6324];
};
static_assert(sizeof(LightDescription) == 6340);

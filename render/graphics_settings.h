#pragma once
#include <cstdint>

// The renderer's record of graphics options, stored in the "Graphics" settings
// group. Layout as stored.
struct GraphicsSettings {
    uint32_t adapter;
    uint32_t modeId;  // packed width, height and refresh rate
    uint8_t fullscreen;
    uint8_t byte9;
    uint8_t pad10[2];
    uint32_t option;
    uint8_t switches[16];
    uint8_t pair[2];
    uint8_t pad34[2];
    float floats[2];
    uint8_t group[4];
    uint8_t reserved[16];
    uint32_t closing;
};
static_assert(sizeof(GraphicsSettings) == 68);

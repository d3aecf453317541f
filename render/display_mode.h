#pragma once
#include <cstdint>

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

// A packed display mode id: width in bits 0 to 11, height in bits 12 to 23,
// refresh rate in bits 24 to 31.
DisplayMode RENDER_UnpackModeID(uint32_t modeId);

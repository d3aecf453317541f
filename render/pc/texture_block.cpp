/*
 * Checks what a texture block claims to hold and works out how many bytes its texels take. The
 * size calculation rests on the other two functions, which reject unknown formats and impossible
 * level counts before any level is summed.
 */
#include "render/pc/texture_block.h"

#include <algorithm>

#include "platform/host/gfx_device.h"
#include "render/pc/texel_format.h"

bool TEXBLOCK_IsTexelFormat(uint32_t format) {
    switch (format) {
        case HOST_FMT_A8R8G8B8:
        case HOST_FMT_X8R8G8B8:
        case HOST_FMT_R5G6B5:
        case HOST_FMT_X1R5G5B5:
        case HOST_FMT_A1R5G5B5:
        case HOST_FMT_A4R4G4B4:
        case HOST_FMT_A8L8:
        case HOST_FMT_A8:
            return true;
        default:
            return TEXFMT_IsDxt(format);
    }
}

uint32_t TEXBLOCK_MaxLevels(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    // Counts halvings of the longer side: 8 by 2 gives 8, 4, 2, 1, so 4 levels.
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

uint32_t TEXBLOCK_TexelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t levels) {
    if (!width || !height || !TEXBLOCK_IsTexelFormat(format) || levels > TEXBLOCK_MaxLevels(width, height)) return 0;
    // Summed in 64 bits so that a total too large for the result is noticed and returned as 0
    // instead of wrapping.
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t bytes = TEXFMT_LevelSize(std::max(width >> level, 1u), std::max(height >> level, 1u), format);
        if (!bytes) return 0;
        total += bytes;
    }
    return total > UINT32_MAX ? 0 : uint32_t(total);
}

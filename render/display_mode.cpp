/*
 * Unpacks a mode id by mask and shift: 0x3C258320 gives 800 by 600 at 60.
 */
#include "render/display_mode.h"

DisplayMode RENDER_UnpackModeID(uint32_t modeId) {
    DisplayMode mode;
    mode.width = static_cast<int32_t>(modeId & 0xFFF);
    mode.height = static_cast<int32_t>((modeId >> 12) & 0xFFF);
    mode.refreshRate = static_cast<int32_t>(modeId >> 24);
    return mode;
}

/*
 * Keeps one shared depth offset for the screen drawing and works out the interface scale afresh on
 * each call, so a widescreen change shows at the next read.
 */
#include "ui/screens/screen_values.h"

#include "render/port/port.h"

namespace {
float s_depthOffset;
constexpr float kWidescreenScaleX = 0.75f;
}  // namespace

float UI_GetDrawDepthOffset() {
    return s_depthOffset;
}

void UI_SetDrawDepthOffset(float offset) {
    s_depthOffset = offset;
}

float UI_GetPortScaleX() {
    return 1.0f;
}

float UI_GetPortScaleY() {
    return 1.0f;
}

float UI_GetScaleX() {
    return GFX_GetWidescreenMode() ? kWidescreenScaleX : UI_GetPortScaleX();
}

float UI_GetScaleY() {
    return GFX_GetWidescreenMode() ? 1.0f : UI_GetPortScaleY();
}

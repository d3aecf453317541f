#include "render/fullscreen_effect_settings.h"

#include <cstring>

FullscreenEffectSettings g_fullscreenEffectSettings;

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;
// Each set grades colour through 3 by 3 curves, red, green and blue onto red,
// green and blue: the curves of a channel onto itself are the diagonal.
constexpr int32_t kIdentityCurves[kScreenEffectTableSets][6] = {{18, 22, 26, 28, 32, 36}, {28, 32, 36, -1, -1, -1}};
constexpr int32_t kDepthCurve = 38;

}  // namespace

void FSEFFECT_InitSettings(FullscreenEffectSettings* settings) {
    memset(settings, 0, sizeof *settings);
    for (ScreenEffectSettings& effect : settings->effects) effect.colour = kWhite;
    for (int32_t set = 0; set < kScreenEffectTableSets; ++set)
        for (int32_t curve : kIdentityCurves[set])
            if (curve >= 0)
                for (int32_t i = 0; i < kScreenEffectCurveSize; ++i) settings->curves[set][curve][i] = uint8_t(i);
    memset(settings->curves[0][kDepthCurve], 0xFF, kScreenEffectCurveSize);
}

/*
 * Fills a fixed table of blend curves, hands out its rows by number and interpolates between a
 * curve's evenly spaced samples. ANIM_InitBlendCurves must run before the first lookup: until then
 * the rows hold no samples and ANIM_CurveValue just gives x back.
 */
#include "world/instance/blend_curves.h"

BlendCurve g_blendCurves[kBlendCurveRows];

void ANIM_InitBlendCurves() {
    g_blendCurves[0] = BlendCurve{0, {}};
    g_blendCurves[1] = BlendCurve{4, {0.0f, 0.0625f, 0.25f, 1.0f}};
    g_blendCurves[2] = BlendCurve{4, {0.0f, 0.75f, 0.9375f, 1.0f}};
    g_blendCurves[3] = BlendCurve{1, {1.0f}};
    g_blendCurves[4] = BlendCurve{6, {0.0f, 0.1f, 0.25f, 0.75f, 0.9f, 1.0f}};
    g_blendCurves[5] = BlendCurve{4, {0.0f, 0.03125f, 0.125f, 1.0f}};
    g_blendCurves[6] = BlendCurve{4, {0.0f, 0.875f, 0.96875f, 1.0f}};
}

const BlendCurve* ANIM_GetBlendCurve(int32_t row) {
    return row > 0 && row < kBlendCurveRows ? &g_blendCurves[row] : nullptr;
}

float ANIM_CurveValue(const BlendCurve* curve, float x) {
    if (!curve || curve->count < 1) return x;
    const int32_t n = curve->count > 6 ? 6 : curve->count;
    if (n == 1) return curve->samples[0];
    // Row 1 at x = 0.5: a = 3 * 0.5 = 1.5, so i = 1 and the value is 0.0625 + 0.1875 * 0.5 =
    // 0.15625.
    const float a = float(n - 1) * x;
    // The last span carries x = 1 (and beyond); the first carries x below 0.
    int32_t i = 0;
    if (a >= float(n - 2))
        i = n - 2;
    else if (a > 0.0f)
        i = int32_t(a);
    return curve->samples[i] + (curve->samples[i + 1] - curve->samples[i]) * (a - float(i));
}

#pragma once
#include <cstdint>

// A blend curve: a count n and up to six samples over 0..1; the value at x
// interpolates linearly between sample trunc((n - 1)x) and the next.
struct BlendCurve {
    int32_t count;
    float samples[6];
};

constexpr int32_t kBlendCurveRows = 7;

// The table that animation-table rows and segment controllers name by row
// (row 0 is no curve).
extern BlendCurve g_blendCurves[kBlendCurveRows];

void ANIM_InitBlendCurves();
// Row n of the table, or null for 0 and rows outside it.
const BlendCurve* ANIM_GetBlendCurve(int32_t row);
// The curve's value at x; without a curve (or without samples) x itself.
float ANIM_CurveValue(const BlendCurve* curve, float x);

#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Points handed to the renderer: disturbances of the water surface (a
// strength each) for the water drawing to take up. The list keeps the
// latest kWaterPointCount.
constexpr int32_t kWaterPointCount = 64;

struct WaterPoint {
    Vector point;
    float value;
};

void RENDER_SubmitPoint(const Vector& point, float value);
// The points kept, oldest first, and their number.
const WaterPoint* RENDER_GetSubmittedPoints(int32_t* count);
void RENDER_ClearSubmittedPoints();

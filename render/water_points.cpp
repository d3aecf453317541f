/*
 * Keeps submitted points in a fixed array in order of arrival, dropping the oldest when it is
 * full.
 */
#include "render/water_points.h"

#include "core/trace/call_record.h"

namespace {

WaterPoint s_points[kWaterPointCount];
int32_t s_count;

}  // namespace

void RENDER_SubmitPoint(const Vector& point, float value) {
    TRACE_NoteCallf("RENDER_SubmitPoint %g %g %g %g", double(point.x), double(point.y), double(point.z), double(value));
    if (s_count == kWaterPointCount) {
        // Entries 1 to 63 move down to 0 to 62, and the new point goes in at 63.
        for (int32_t i = 1; i < kWaterPointCount; ++i) s_points[i - 1] = s_points[i];
        --s_count;
    }
    s_points[s_count++] = WaterPoint{point, value};
}

const WaterPoint* RENDER_GetSubmittedPoints(int32_t* count) {
    *count = s_count;
    return s_points;
}

void RENDER_ClearSubmittedPoints() {
    s_count = 0;
}

/*
 * Drops the fraction of a spline set's time and wraps it to 16 bits, so 32768 gives -32768.
 */
#include "cine/spline_frames.h"

#include "cine/unit_splines.h"
#include "core/math/angles.h"

int32_t SPLINE_GetCurrentFrame(const SplineSet* set) {
    return set ? int32_t(int16_t(MATH_TruncateToInt32(set->time))) : 0;
}

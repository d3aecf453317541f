#include "cine/spline_frames.h"

// Spline sets come with the splines; until then none has left its start.
int32_t SPLINE_GetCurrentFrame(void*) {
    return 0;
}

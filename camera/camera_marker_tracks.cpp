#include "camera/camera_marker_tracks.h"

// The intros carry no key-track sets yet: every marker point is a plain
// point.

SplineSet* CAMERA_IntroSplines(const Intro*) {
    return nullptr;
}

bool CAMERA_SplineHasPosition(const SplineSet*) {
    return false;
}

bool CAMERA_SplineHasRotation(const SplineSet*) {
    return false;
}

void CAMERA_SplineSetTime(SplineSet*, float) {
}

void CAMERA_SplineAdvance(SplineSet*, float) {
}

bool CAMERA_SplineAtEnd(const SplineSet*) {
    return true;
}

bool CAMERA_SplinePosition(const SplineSet*, Vector*) {
    return false;
}

bool CAMERA_SplineOrientation(const SplineSet*, Quaternion*) {
    return false;
}

int32_t CAMERA_SplineKeyCount(const SplineSet*) {
    return 0;
}

void CAMERA_SplineSegment(const SplineSet*, int32_t, float* start, float* end) {
    *start = *end = 0.0f;
}

void CAMERA_SplineValueAt(const SplineSet*, int32_t, float, Vector* out) {
    *out = Vector(0.0f, 0.0f, 0.0f);
}

/*
 * Reads a spline set's tracks for the marker cameras, with most calls accepting a null set. The
 * evaluating calls return false and leave the output alone when the track is absent; the two
 * segment readers take the set unchecked.
 */
#include "camera/camera_marker_tracks.h"

#include "anim/key_tracks.h"
#include "world/units/unit_format.h"

SplineSet* CAMERA_IntroSplines(const Intro* intro) {
    return intro ? intro->splineSet.Get() : nullptr;
}

bool CAMERA_SplineHasPosition(const SplineSet* set) {
    return set && set->position;
}

bool CAMERA_SplineHasRotation(const SplineSet* set) {
    return set && set->rotation;
}

void CAMERA_SplineSetTime(SplineSet* set, float time) {
    if (set) SPLINE_SetTime(set, time);
}

void CAMERA_SplineAdvance(SplineSet* set, float delta) {
    if (set) SPLINE_AdvanceTime(set, delta);
}

bool CAMERA_SplineAtEnd(const SplineSet* set) {
    // A missing set counts as ended, so a caller waiting for the end is not held up by it.
    return !set || SPLINE_IsAtEnd(set);
}

bool CAMERA_SplinePosition(const SplineSet* set, Vector* out) {
    if (!CAMERA_SplineHasPosition(set)) return false;
    SPLINE_EvalPosition(set, out);
    return true;
}

bool CAMERA_SplineOrientation(const SplineSet* set, Quaternion* out) {
    if (!CAMERA_SplineHasRotation(set)) return false;
    SPLINE_EvalOrientation(set, out);
    return true;
}

int32_t CAMERA_SplineKeyCount(const SplineSet* set) {
    return CAMERA_SplineHasPosition(set) ? int32_t(set->position->count) : 0;
}

void CAMERA_SplineSegment(const SplineSet* set, int32_t key, float* start, float* end) {
    // Needs a position track and a key from 0 to CAMERA_SplineKeyCount - 1; a count of 0 means
    // there is nothing to index.
    const VectorKey& k = set->position->Keys()[key];
    *start = k.start;
    *end = k.end;
}

void CAMERA_SplineValueAt(const SplineSet* set, int32_t key, float time, Vector* out) {
    SPLINE_EvalVectorKey(set->position, out, key, time);
}

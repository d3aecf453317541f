#pragma once
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct Intro;
struct SplineSet;

// What the marker cameras read of the key-track sets of their intros: the
// set's position and rotation tracks, their clock and the position track's
// segments.

SplineSet* CAMERA_IntroSplines(const Intro* intro);
bool CAMERA_SplineHasPosition(const SplineSet* set);
bool CAMERA_SplineHasRotation(const SplineSet* set);
void CAMERA_SplineSetTime(SplineSet* set, float time);
void CAMERA_SplineAdvance(SplineSet* set, float delta);
// The set's governing track stands at its end (a track that wraps never does).
bool CAMERA_SplineAtEnd(const SplineSet* set);
// The position track's value at its cursor; false without one.
bool CAMERA_SplinePosition(const SplineSet* set, Vector* out);
bool CAMERA_SplineOrientation(const SplineSet* set, Quaternion* out);
// The position track's keys and the times of the segment from key k.
int32_t CAMERA_SplineKeyCount(const SplineSet* set);
void CAMERA_SplineSegment(const SplineSet* set, int32_t key, float* start, float* end);
void CAMERA_SplineValueAt(const SplineSet* set, int32_t key, float time, Vector* out);

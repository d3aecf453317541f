#pragma once
#include "core/math/angles.h"

// A quarter and three quarters of a turn, in radians: the camera-facing
// segments turn their -y axis to the camera by adding them to headings and
// pitches, and the planar velocity takes a heading back by a quarter turn to
// move along that axis.
constexpr float kTurnOffsetQuarter = kMathHalfPi;
constexpr float kTurnOffsetThreeQuarters = 3.0f * kMathHalfPi;

#pragma once

// Angles in radians to which the camera-facing segments and the planar
// velocity add a constant: a quarter and three quarters, values that read
// like fractions of a turn yet are added to radians. They are kept as the
// engine has always applied them, here in one place.
constexpr float kTurnOffsetQuarter = 0.25f;
constexpr float kTurnOffsetThreeQuarters = 0.75f;

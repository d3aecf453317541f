#pragma once
#include <cstdint>

struct GeometryGroup;
struct Intro;

// Level code's changes to records of the level data it got from other
// services: the fade and the two free flags of a unit's geometry group, and
// the scale of an intro.

// Fades the group in (on) or out: a speed of 0 switches it at once, a
// negative speed sets the level to its magnitude, a positive one fades over
// that many frames (the step 4096 / speed, in whole numbers).
void EVENT_SetFadeRecord(GeometryGroup* group, int32_t on, int32_t speed);
// Set (on) or clear both free flags, the second, or the first.
void EVENT_SetRecordFlags3(GeometryGroup* group, int32_t on);
void EVENT_SetRecordFlag2(GeometryGroup* group, int32_t on);
void EVENT_SetRecordFlag1(GeometryGroup* group, int32_t on);
// The intro's scale in percent of each axis.
void EVENT_SetRecordScale(Intro* intro, int32_t x, int32_t y, int32_t z);

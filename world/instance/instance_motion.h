#pragma once

#include "core/math/vector.h"

struct Instance;

// Instance motion, rotation and spline playback.

void INSTANCE_SetRotation(Instance* instance, const Vector& rotation);
// Starts the playback of the instance's intro spline.
void INSTANCE_StartSpline(Instance* instance);
// One frame of spline playback (while `splinePlaying` and not `noSpline`).
void INSTANCE_UpdateSplinePlayback(Instance* instance);

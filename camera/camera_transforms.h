#pragma once

#include "core/math/vector.h"

struct Camera;

// The camera's two transforms of a world point: through the first, x, y in
// the drawing space and z the depth; through the second, x and y. The
// attack waves test with them whether a point is off screen.
void CAMERA_TransformFirst(const Camera* camera, const Vector& point, Vector* out);
void CAMERA_TransformSecond(const Camera* camera, const Vector& point, Vector* out);
// The width of the view in the drawing space.
float CAMERA_GetViewWidth(const Camera* camera);

// Tests answer the transforms (which is 1 or 2); null takes the answer back.
using CameraTransformScript = void (*)(int which, const Vector& point, Vector* out);
void CAMERA_ScriptTransforms(CameraTransformScript script);

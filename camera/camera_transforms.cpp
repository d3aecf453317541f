#include "camera/camera_transforms.h"

namespace {

constexpr float kViewWidth = 512.0f;
CameraTransformScript s_script;

}  // namespace

// The camera's view comes with its own subsystem; until then every point
// lands in the middle of the view, in front of the camera, unless a test
// answers.
void CAMERA_TransformFirst(const Camera*, const Vector& point, Vector* out) {
    if (s_script)
        s_script(1, point, out);
    else
        *out = Vector(kViewWidth / 2.0f, 224.0f, 100.0f);
}

void CAMERA_TransformSecond(const Camera*, const Vector& point, Vector* out) {
    if (s_script)
        s_script(2, point, out);
    else
        *out = Vector(kViewWidth / 2.0f, 224.0f, 100.0f);
}

float CAMERA_GetViewWidth(const Camera*) {
    return kViewWidth;
}

void CAMERA_ScriptTransforms(CameraTransformScript script) {
    s_script = script;
}

#include "core/math/projection.h"

namespace {

// Points nearer than this stay unprojected so they cannot blow up.
constexpr float kNearestProjected = 16.0f;

Matrix g_current = MATH_IdentityMatrix;
float g_projectionDistance = 512.0f;

}  // namespace

void MATH_SetCurrentMatrix(const Matrix& m) {
    g_current = m;
}

const Matrix& MATH_GetCurrentMatrix() {
    return g_current;
}

void MATH_SetProjectionDistance(float d) {
    g_projectionDistance = d;
}

float MATH_GetProjectionDistance() {
    return g_projectionDistance;
}

Vector* MATH_TransformByCurrentMatrix(Vector* out, const Vector& p) {
    MATH_TransformXYZByCurrentMatrix(out, p.x, p.y, p.z);
    return out;
}

void MATH_TransformXYZByCurrentMatrix(Vector* out, float x, float y, float z) {
    Vector q;
    MATH_TransformPoint(&q, g_current, Vector(x, y, z));
    out->x = q.x;
    out->y = q.y;
    out->z = q.z;
}

bool MATH_ProjectToScreen(const Vector& p, Vector* out) {
    Vector q;
    MATH_TransformPoint(&q, g_current, p);
    out->z = q.z;
    if (q.z == 0.0f) return false;
    const float d = g_projectionDistance;
    out->x = d * q.x / q.z + 256.0f;
    out->y = d * q.y / q.z + 224.0f;
    return true;
}

bool MATH_ProjectPointNormalized(Vector* out, float x, float y, float z) {
    Vector q;
    MATH_TransformXYZByCurrentMatrix(&q, x, y, z);
    out->z = q.z;
    if (!(q.z >= kNearestProjected)) {
        out->x = q.x;
        out->y = q.y;
        return false;
    }
    const float d2 = 2.0f * g_projectionDistance;
    out->x = d2 * q.x / (512.0f * q.z);
    out->y = d2 * q.y / (448.0f * q.z);
    return true;
}

bool MATH_ProjectVectorNormalized(Vector* out, const Vector& p) {
    return MATH_ProjectPointNormalized(out, p.x, p.y, p.z);
}

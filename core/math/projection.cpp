/*
 * Transforms points by one shared matrix and projects them with one shared distance, both kept in
 * plain globals without locking. Callers set the two first; every later transform or projection
 * uses whatever values are current. Results come either in screen units centred on (256, 224) or
 * normalised, where the screen edges lie at -1 and 1. The batch routine runs the normalised
 * projection in groups of four and passes the remainder to the single-point function.
 */
#include "core/math/projection.h"

#include <xmmintrin.h>

#include "core/math/projection_batch.h"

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
    // Refers to the live global: a caller that wants to restore the matrix later must take a copy,
    // because the next MATH_SetCurrentMatrix changes what this reference shows.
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
    // The full transform also produces w, so it goes into a local to keep out->w intact.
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
    // Only a depth of exactly zero is refused. Points behind the viewer have negative q.z and
    // still return true, with x and y mirrored about the centre.
    if (q.z == 0.0f) return false;
    const float d = g_projectionDistance;
    // With d = 512 and q = (100, 0, 1024) this gives 50 + 256 = 306.
    out->x = d * q.x / q.z + 256.0f;
    out->y = d * q.y / q.z + 224.0f;
    return true;
}

bool MATH_ProjectPointNormalized(Vector* out, float x, float y, float z) {
    Vector q;
    MATH_TransformXYZByCurrentMatrix(&q, x, y, z);
    out->z = q.z;
    // Written as a negated test so that a NaN depth also takes the unprojected path.
    if (!(q.z >= kNearestProjected)) {
        out->x = q.x;
        out->y = q.y;
        return false;
    }
    const float d2 = 2.0f * g_projectionDistance;
    // Equals the offset from the screen centre divided by half the width: d = 512, q.x = 100, q.z
    // = 1024 gives 50 / 256, about 0.195.
    out->x = d2 * q.x / (512.0f * q.z);
    out->y = d2 * q.y / (448.0f * q.z);
    return true;
}

bool MATH_ProjectVectorNormalized(Vector* out, const Vector& p) {
    return MATH_ProjectPointNormalized(out, p.x, p.y, p.z);
}

void MATH_ProjectPointsNormalized(const float* x, const float* y, const float* z, int32_t count, float* outX,
                                  float* outY, float* outZ, bool* seen) {
    const float(&r)[4][4] = g_current.m;
    const float d2 = 2.0f * g_projectionDistance;
    int32_t i = 0;
    // The single-point sums in the same order, lane by lane: without
    // contraction to fused operations the results are the same bits.
    const __m128 nearest = _mm_set1_ps(kNearestProjected), twiceD = _mm_set1_ps(d2);
    const __m128 width = _mm_set1_ps(512.0f), height = _mm_set1_ps(448.0f);
    // Only full groups of four enter here: with count = 10 this loop covers 0 to 7 and the tail
    // loop 8 and 9. A count of zero or less touches nothing.
    for (; i + 4 <= count; i += 4) {
        const __m128 px = _mm_loadu_ps(x + i), py = _mm_loadu_ps(y + i), pz = _mm_loadu_ps(z + i);
        __m128 q[3];
        for (int k = 0; k < 3; ++k) {
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, _mm_set1_ps(r[0][k])), _mm_mul_ps(py, _mm_set1_ps(r[1][k]))),
                                          _mm_mul_ps(pz, _mm_set1_ps(r[2][k])));
            q[k] = _mm_add_ps(sum, _mm_set1_ps(r[3][k]));
        }
        // Lanes that pass become all ones. NaN compares false, matching the single-point test.
        const __m128 in = _mm_cmpge_ps(q[2], nearest);
        const __m128 sx = _mm_div_ps(_mm_mul_ps(twiceD, q[0]), _mm_mul_ps(width, q[2]));
        const __m128 sy = _mm_div_ps(_mm_mul_ps(twiceD, q[1]), _mm_mul_ps(height, q[2]));
        // Picks the quotient where the mask is set and the raw coordinate elsewhere. The division
        // ran in all lanes, so quotients from small or zero depths are dropped here.
        _mm_storeu_ps(outX + i, _mm_or_ps(_mm_and_ps(in, sx), _mm_andnot_ps(in, q[0])));
        _mm_storeu_ps(outY + i, _mm_or_ps(_mm_and_ps(in, sy), _mm_andnot_ps(in, q[1])));
        _mm_storeu_ps(outZ + i, q[2]);
        const int lanes = _mm_movemask_ps(in);
        // Bit k of lanes is the answer for point i + k: binary 0101 marks points i and i + 2 as
        // seen.
        for (int k = 0; k < 4; ++k) seen[i + k] = lanes >> k & 1;
    }
    for (; i < count; ++i) {
        Vector p;
        seen[i] = MATH_ProjectPointNormalized(&p, x[i], y[i], z[i]);
        outX[i] = p.x;
        outY[i] = p.y;
        outZ[i] = p.z;
    }
}

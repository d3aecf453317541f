#include <cmath>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/pair_tests.h"
#include "physics/vector_ops.h"

// Two oriented boxes by the separating-axis test over their 15 axes (3 face
// axes of each and the 9 cross products of their edges): the shallowest axis
// gives the normal, with faces preferred to edges unless an edge is clearly
// shallower (1.5 times). A face axis clips the other box's most opposed face
// against the reference face (up to 4 points); an edge axis gives one point
// between the two edges.

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

struct Frame {
    Vector axis[3];
    float half[3];
    Vector centre;
};

Frame FrameOf(const BoxShape& box) {
    Matrix r;
    r.FromQuaternion(box.orientation);
    return Frame{{r.Row(0), r.Row(1), r.Row(2)}, {box.half.x, box.half.y, box.half.z}, box.centre};
}

// The reference face of ref (axis k, outward v) against the face of inc
// most opposed to v.
int32_t FaceContact(ShapeContact* out, const Frame& ref, int k, const Vector& v, const Frame& inc,
                    const Vector& normal) {
    const float offset = PHYS_Dot(v, ref.centre) + ref.half[k];

    const float m[3] = {PHYS_Dot(v, inc.axis[0]), PHYS_Dot(v, inc.axis[1]), PHYS_Dot(v, inc.axis[2])};
    const float am[3] = {fabsf(m[0]), fabsf(m[1]), fabsf(m[2])};
    const int f = (am[0] > am[1] && am[0] > am[2]) ? 0 : am[1] > am[2] ? 1 : 2;
    const int fi = (f + 1) % 3, fj = (f + 2) % 3;
    const Vector faceCentre = PHYS_Add(inc.centre, PHYS_Scale(inc.axis[f], -inc.half[f] * MATH_Sign(m[f])));
    const Vector ei = PHYS_Scale(inc.axis[fi], inc.half[fi]), ej = PHYS_Scale(inc.axis[fj], inc.half[fj]);
    Vector buffer[2][8] = {{PHYS_Add(PHYS_Add(faceCentre, ei), ej), PHYS_Add(PHYS_Sub(faceCentre, ei), ej),
                            PHYS_Sub(PHYS_Sub(faceCentre, ei), ej), PHYS_Sub(PHYS_Add(faceCentre, ei), ej)}};
    int32_t count = 4, from = 0;
    for (int side = 1; side <= 2 && count > 0; ++side) {
        const int e = (k + side) % 3;
        const Vector& axis = ref.axis[e];
        const float c = PHYS_Dot(axis, ref.centre);
        count = COLL_ClipToHalfSpace(buffer[from], count, PHYS_Neg(axis), ref.half[e] - c, buffer[1 - from]);
        from = 1 - from;
        count = COLL_ClipToHalfSpace(buffer[from], count, axis, ref.half[e] + c, buffer[1 - from]);
        from = 1 - from;
    }

    ShapeContact points[8];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Vector& p = buffer[from][i];
        const float depth = PHYS_Dot(v, p) - offset;
        if (depth > 0.0f) continue;
        points[n++] = ShapeContact{PHYS_Sub(p, PHYS_Scale(v, depth)), normal, depth};
    }
    if (n <= 4) {
        for (int32_t i = 0; i < n; ++i) out[i] = points[i];
        return n;
    }
    // The extremes along the face's two directions, in the order emitted.
    Vector t1, t2;
    COLL_PlaneBasis(v, &t1, &t2);
    int32_t extreme[4] = {0, 0, 0, 0};
    float value[4] = {PHYS_Dot(t1, points[0].position), PHYS_Dot(t1, points[0].position),
                      PHYS_Dot(t2, points[0].position), PHYS_Dot(t2, points[0].position)};
    for (int32_t i = 1; i < n; ++i) {
        const float a = PHYS_Dot(t1, points[i].position), b = PHYS_Dot(t2, points[i].position);
        if (a < value[0]) value[0] = a, extreme[0] = i;
        if (a > value[1]) value[1] = a, extreme[1] = i;
        if (b < value[2]) value[2] = b, extreme[2] = i;
        if (b > value[3]) value[3] = b, extreme[3] = i;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
        if (extreme[0] == i || extreme[1] == i || extreme[2] == i || extreme[3] == i) out[kept++] = points[i];
    return kept;
}

}  // namespace

int32_t COLL_BoxBox(ShapeContact* out, const BoxShape& boxA, const BoxShape& boxB) {
    const Frame a = FrameOf(boxA), b = FrameOf(boxB);
    const Vector d = PHYS_Sub(b.centre, a.centre);
    float dA[3], dB[3], c[3][3], abs[3][3];
    for (int i = 0; i < 3; ++i) {
        dA[i] = PHYS_Dot(d, a.axis[i]);
        dB[i] = PHYS_Dot(d, b.axis[i]);
        for (int j = 0; j < 3; ++j) {
            c[i][j] = PHYS_Dot(a.axis[i], b.axis[j]);
            abs[i][j] = fabsf(c[i][j]);
        }
    }

    float separation[15];
    for (int i = 0; i < 3; ++i) {
        separation[i] =
            fabsf(dA[i]) - a.half[i] - (abs[i][0] * b.half[0] + abs[i][1] * b.half[1] + abs[i][2] * b.half[2]);
        if (separation[i] > 0.0f) return 0;
    }
    for (int j = 0; j < 3; ++j) {
        separation[3 + j] =
            fabsf(dB[j]) - b.half[j] - (abs[0][j] * a.half[0] + abs[1][j] * a.half[1] + abs[2][j] * a.half[2]);
        if (separation[3 + j] > 0.0f) return 0;
    }
    // Ai × Bj, unnormalised; along it A reaches hA_k·|Al·Bj| + hA_l·|Ak·Bj|
    // and B reaches hB_m·|Ai·Bn| + hB_n·|Ai·Bm|.
    Vector cross[3][3];
    for (int j = 0; j < 3; ++j) {
        const int m = (j + 1) % 3, n = (j + 2) % 3;
        for (int i = 0; i < 3; ++i) {
            const int k = (i + 1) % 3, l = (i + 2) % 3;
            cross[i][j] = PHYS_Cross(a.axis[i], b.axis[j]);
            const float s = fabsf(PHYS_Dot(d, cross[i][j])) - (a.half[k] * abs[l][j] + a.half[l] * abs[k][j]) -
                            (b.half[m] * abs[i][n] + b.half[n] * abs[i][m]);
            if (s > kEpsilon * (a.half[i] + b.half[i])) return 0;
            separation[6 + 3 * i + j] = s;
        }
    }

    float best = separation[0];
    int code = 1;
    Vector normal = dA[0] > 0.0f ? a.axis[0] : PHYS_Neg(a.axis[0]);
    for (int axis = 1; axis < 6; ++axis) {
        if (!(separation[axis] > best)) continue;
        best = separation[axis];
        code = axis + 1;
        const bool onA = axis < 3;
        const Vector& direction = onA ? a.axis[axis] : b.axis[axis - 3];
        const float along = onA ? dA[axis] : dB[axis - 3];
        normal = along > 0.0f ? direction : PHYS_Neg(direction);
    }
    // The shallowest cross axis of edges that are not parallel; it is taken
    // over the best face only when clearly shallower.
    float edgeBest = 0.0f;
    int edgeCode = 0;
    Vector edgeNormal;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const float length = std::sqrt(PHYS_LengthSquared(cross[i][j]));
            if (!(length > kEpsilon)) continue;
            const float s = separation[6 + 3 * i + j] / length;
            if (edgeCode && !(s > edgeBest)) continue;
            edgeBest = s;
            edgeCode = 7 + 3 * i + j;
            edgeNormal = PHYS_Scale(cross[i][j], MATH_Sign(PHYS_Dot(cross[i][j], d)) / length);
        }
    if (edgeCode && 1.5f * edgeBest > best) {
        best = edgeBest;
        code = edgeCode;
        normal = edgeNormal;
    }
    if (best > 0.0f) return 0;

    if (code <= 6) {
        const int32_t n = code <= 3 ? FaceContact(out, a, code - 1, normal, b, normal)
                                    : FaceContact(out, b, code - 4, PHYS_Neg(normal), a, normal);
        // A face can win over a shallower edge whose crossing lies outside
        // the face; then the edges touch.
        if (n > 0 || !edgeCode || edgeBest > 0.0f) return n;
        best = edgeBest;
        code = edgeCode;
        normal = edgeNormal;
    }

    // Edge against edge: the two support edges' closest approach.
    const int i = (code - 7) / 3, j = (code - 7) % 3;
    Vector supportA = a.centre, supportB = b.centre;
    for (int k = 0; k < 3; ++k) {
        supportA = PHYS_Add(supportA, PHYS_Scale(a.axis[k], a.half[k] * MATH_Sign(PHYS_Dot(normal, a.axis[k]))));
        supportB = PHYS_Sub(supportB, PHYS_Scale(b.axis[k], b.half[k] * MATH_Sign(PHYS_Dot(normal, b.axis[k]))));
    }
    out[0] = ShapeContact{COLL_LineApproach(supportA, a.axis[i], supportB, b.axis[j]), normal, best};
    return 1;
}

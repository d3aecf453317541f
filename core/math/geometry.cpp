/*
 * Answers plane, segment and direction queries with dot products, and solves a two-segment reach.
 * The functions keep no state and hand results back through pointers or return values. The
 * point-to-segment distance builds on the closest-point search, while the reach solver combines
 * lengths, angles and quaternions into two rotations.
 */
#include "core/math/geometry.h"

#include <cmath>

#include "core/math/angles.h"

namespace {

// Below this the chain counts as straight (0.01 degree in radians).
constexpr float kStraightChain = 0.00017453294f;

Vector Difference(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

}  // namespace

void MATH_ProjectPointOntoPlane(Vector* out, const Vector& n, float d, const Vector& p) {
    // Signed distance from the plane along n: with n = (0, 0, 1), d = 2 and p.z = 5, k is 3 and z
    // drops to 2.
    const float k = MATH_DotProduct(p, n) - d;
    *out = Vector(p.x - k * n.x, p.y - k * n.y, p.z - k * n.z, p.w);
}

bool MATH_IntersectSegmentPlane(Vector* out, const Vector& a, const Vector& b, const Vector& n, float d) {
    const Vector c = Difference(b, a);
    const float denominator = MATH_DotProduct(c, n);
    if (denominator == 0.0f) return false;
    // Solves (a + t·c)·n = d. With a·n = 0, b·n = 4 and d = 1, t is 0.25.
    const float t = -(MATH_DotProduct(a, n) - d) / denominator;
    if (t < 0.0f || t > 1.0f) return false;
    out->x = a.x + t * c.x;
    out->y = a.y + t * c.y;
    out->z = a.z + t * c.z;
    return true;
}

float MATH_ClosestPointOnSegment(Vector* out, const Vector& a, const Vector& b, const Vector& p) {
    const Vector c = Difference(b, a);
    const float lengthSquared = MATH_VectorLengthSquared(c);
    if (lengthSquared == 0.0f) {
        *out = a;
        return 0.0f;
    }
    const float t = (MATH_DotProduct(p, c) - MATH_DotProduct(a, c)) / lengthSquared;
    if (t <= 0.0f) {
        *out = a;
    } else if (t >= 1.0f) {
        *out = b;
    } else {
        out->x = a.x + t * c.x;
        out->y = a.y + t * c.y;
        out->z = a.z + t * c.z;
    }
    // Only the point is clamped, not t: on a segment from x = 0 to 10, a p at x = 15 gives b and
    // returns 1.5.
    return t;
}

float MATH_DistancePointSegment(const Vector& a, const Vector& b, const Vector& p) {
    // Starting from a gives w a value, since a hit inside the segment writes only x, y and z.
    Vector closest = a;
    MATH_ClosestPointOnSegment(&closest, a, b, p);
    return MATH_Distance(closest, p);
}

void MATH_ToLocalDirection(const Matrix& m, const Vector& from, const Vector& to, Vector* out) {
    const Vector d = Difference(to, from);
    *out = Vector(MATH_DotProduct(d, m.Row(0)), MATH_DotProduct(d, m.Row(1)), MATH_DotProduct(d, m.Row(2)));
}

float MATH_DotTransformedDirections(const Matrix& a, const Matrix& b, const Vector& v) {
    Vector va, vb;
    MATH_TransformDirection(&va, a, v);
    MATH_TransformDirection(&vb, b, v);
    return MATH_DotProduct(va, vb);
}

void MATH_SolveTwoBoneChain(const Vector& root, const Vector& joint, const Vector& end, const Vector& target,
                            const Vector& hint, Quaternion* swing, Quaternion* bend) {
    const Vector u = Difference(joint, root);
    const Vector v = Difference(end, joint);
    const float upper = u.Length();
    const float lower = v.Length();
    const float reach = MATH_Distance(target, root);

    // A straight chain has no bending plane of its own; the hint tilts the
    // lower segment only to choose one, and the segment itself is not moved.
    const float current = MATH_AngleBetweenVectors(u, v);
    Vector planeSide = v;
    if (current < kStraightChain) planeSide.Add(hint);

    Vector normal;
    MATH_CrossProduct(&normal, u, planeSide);
    // Law of cosines for the angle between the segment directions, 0 being straight. Lengths 1 and
    // 1 with reach 1 give -0.5, a bend of 120 degrees; a target out of reach clamps to 1 and
    // straightens the chain. Both lengths must be non-zero.
    const float cosine =
        MATH_Clamp((reach * reach - upper * upper - lower * lower) / (2.0f * upper * lower), -1.0f, 1.0f);
    Quaternion b;
    // The chain is already bent by current, so the rotation covers only the difference.
    b.FromAxisAngle(normal, std::acos(cosine) - current);

    Vector bent;
    b.RotateVector(&bent, v);
    Vector reachDirection = u;
    reachDirection.Add(bent);
    Quaternion s;
    // Swing is measured from the chain after bending, so it is valid only when applied after bend.
    Quaternion::FromTwoVectors(&s, reachDirection, Difference(target, root));
    *swing = s;
    *bend = b;
}

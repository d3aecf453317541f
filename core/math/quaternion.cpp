/*
 * Converts between quaternions and axis-angle, rotation-vector, Euler and matrix forms, and
 * interpolates, inverts and builds them from directions. Half angles run through all of it,
 * because a quaternion acts on a vector from both sides. Several builders first form an unscaled
 * multiple of the answer and leave the scale to Normalize. The MATH_ functions at the end are thin
 * forwards, apart from the inverse.
 */
#include "core/math/quaternion.h"

#include <cmath>

#include "core/math/matrix.h"

namespace {

float Dot4(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float Clamp1(float f) {
    // Rounding can push a unit quaternion's w slightly past 1, where acos would return NaN. A NaN
    // input passes through unchanged.
    return f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
}

}  // namespace

bool Quaternion::IsFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
}

void Quaternion::Normalize() {
    const float length = std::sqrt(Dot4(*this, *this));
    if (length == 0.0f) return;
    *this = Quaternion(x / length, y / length, z / length, w / length);
}

void Quaternion::FromAxisAngle(const Vector& axis, float angle) {
    if (axis.Length() == 0.0f) {
        SetIdentity();
        return;
    }
    Vector n;
    axis.GetNormalized(&n);
    const float s = std::sin(0.5f * angle);
    *this = Quaternion(n.x * s, n.y * s, n.z * s, std::cos(0.5f * angle));
}

void Quaternion::ToAxisAngle(Vector* axis, float* angle) const {
    // half lies between 0 and π, so the angle can reach 2π and is not folded to the shorter way
    // round: w = -0.5 gives 240°.
    const float half = std::acos(Clamp1(w));
    *angle = 2.0f * half;
    const float s = std::sin(half);
    if (s == 0.0f) {
        axis->SetZero();
        return;
    }
    *axis = Vector(x / s, y / s, z / s, w / s);
}

void Quaternion::FromRotationVector(const Vector& v) {
    // v.w takes part in the length, so it must be 0 for the angle to be the x, y, z length.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    if (length == 0.0f) {
        SetIdentity();
        return;
    }
    const float s = std::sin(0.5f * length);
    *this = Quaternion(v.x / length * s, v.y / length * s, v.z / length * s, std::cos(0.5f * length));
}

void Quaternion::ToRotationVector(Vector* out) const {
    const float half = std::acos(Clamp1(w));
    const float s = std::sin(half);
    // The identity has no axis to divide out, so it maps to the zero vector, which
    // FromRotationVector turns back into the identity.
    if (s == 0.0f) {
        out->SetZero();
        return;
    }
    const float angle = 2.0f * half;
    *out = Vector(x / s * angle, y / s * angle, z / s * angle, 0.0f);
}

void Quaternion::FromEuler(const Vector& e) {
    // The result is the product qz·qy·qx of three single-axis rotations written out, so x applies
    // first. For (0, 0, 90°) it is (0, 0, 0.707, 0.707).
    const float sx = std::sin(0.5f * e.x), cx = std::cos(0.5f * e.x);
    const float sy = std::sin(0.5f * e.y), cy = std::cos(0.5f * e.y);
    const float sz = std::sin(0.5f * e.z), cz = std::cos(0.5f * e.z);
    *this = Quaternion(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                       cx * cy * cz + sx * sy * sz);
}

void Quaternion::FromMatrix(const Matrix& matrix) {
    const float(&m)[4][4] = matrix.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    Quaternion q;
    if (trace > 0.0f) {
        // For a rotation matrix these four values are the quaternion times 4w, since trace + 1
        // equals 4w². A positive trace means |w| is above 0.5, which keeps the common factor well
        // away from zero.
        q = Quaternion(m[1][2] - m[2][1], m[2][0] - m[0][2], m[0][1] - m[1][0], trace + 1.0f);
    } else {
        // Build from the largest diagonal element; ties go to the lower index.
        const float larger01 = m[0][0] < m[1][1] ? m[1][1] : m[0][0];
        const int index = m[2][2] > larger01 ? 2 : (m[0][0] < m[1][1] ? 1 : 0);
        if (index == 0) {
            // Same idea with 4x as the common factor. A half turn about x has diagonal (1, -1,
            // -1), giving (4, 0, 0, 0), which normalises to (1, 0, 0, 0).
            q = Quaternion(1.0f + m[0][0] - m[1][1] - m[2][2], m[1][0] + m[0][1], m[2][0] + m[0][2], m[1][2] - m[2][1]);
        } else if (index == 1) {
            q = Quaternion(m[1][0] + m[0][1], 1.0f - m[0][0] + m[1][1] - m[2][2], m[2][1] + m[1][2], m[2][0] - m[0][2]);
        } else {
            q = Quaternion(m[2][0] + m[0][2], m[2][1] + m[1][2], 1.0f - m[0][0] - m[1][1] + m[2][2], m[0][1] - m[1][0]);
        }
    }
    q.Normalize();
    *this = q;
}

void Quaternion::Slerp(Quaternion* out, const Quaternion& q0, const Quaternion& q1, float t) {
    Quaternion target = q1;
    float d = Dot4(q0, q1);
    // q and -q are the same rotation; flipping one when the dot product is negative keeps the
    // blend on the shorter arc.
    if (d < 0.0f) {
        d = -d;
        target = Quaternion(-q1.x, -q1.y, -q1.z, -q1.w);
    }
    if (d == 1.0f) {
        *out = target;
        return;
    }
    float w0 = 1.0f - t;
    float w1 = t;
    // Near-equal rotations make sin θ too small to divide by.
    if (d < 0.99999f) {
        const float theta = std::acos(Clamp1(d));
        const float s = std::sin(theta);
        // The weights keep the turning speed even. With d = 0.5, θ is 60°, and t = 0.25 gives
        // about 0.816 and 0.299.
        w0 = std::sin((1.0f - t) * theta) / s;
        w1 = std::sin(t * theta) / s;
    }
    Quaternion r(w0 * q0.x + w1 * target.x, w0 * q0.y + w1 * target.y, w0 * q0.z + w1 * target.z,
                 w0 * q0.w + w1 * target.w);
    r.Normalize();
    *out = r;
}

void Quaternion::FromTwoVectors(Quaternion* out, const Vector& from, const Vector& to) {
    // The negated comparisons send NaN lengths to the identity along with zero ones.
    if (!(MATH_VectorLengthSquared(from) > 0.0f) || !(MATH_VectorLengthSquared(to) > 0.0f)) {
        out->SetIdentity();
        return;
    }
    Vector u, v;
    from.GetNormalized(&u);
    to.GetNormalized(&v);
    // h points midway between the unit vectors, so its angle to u is half the turn. The cross and
    // dot products with u then supply the half-angle sine and cosine, both scaled by the length of
    // h, without any trigonometry. From x to y, h = (0.5, 0.5, 0) and q = (0, 0, 0.5, 0.5), which
    // normalises to 90° about z.
    const Vector h((u.x + v.x) * 0.5f, (u.y + v.y) * 0.5f, (u.z + v.z) * 0.5f);
    Vector axis;
    MATH_CrossProduct(&axis, u, h);
    Quaternion q(axis.x, axis.y, axis.z, MATH_DotProduct(u, h));
    if (Vector(q.x, q.y, q.z, q.w).IsNearZero4()) {
        // Opposite directions: any axis perpendicular to u gives the half turn.
        if (std::fabs(u.z) > 0.5f) {
            q = Quaternion(u.z, 0.0f, -u.x, 0.0f);
        } else {
            // With |u.z| at most 0.5, x² + y² is at least 0.75, so this axis cannot vanish; the
            // other branch is guarded by u.z itself.
            q = Quaternion(u.y, -u.x, 0.0f, 0.0f);
        }
    }
    q.Normalize();
    *out = q;
}

void MATH_QuaternionMultiplyCopy(Quaternion* out, const Quaternion& q, const Quaternion& r) {
    MATH_QuaternionMultiply(out, q, r);
}

void MATH_QuaternionInverse(Quaternion* out, const Quaternion& q) {
    // For a unit quaternion n is 1 and this is just the conjugate. The caller must not pass a zero
    // quaternion, as n is the divisor.
    const float n = Dot4(q, q);
    *out = Quaternion(-q.x / n, -q.y / n, -q.z / n, q.w / n);
}

void MATH_QuaternionSlerp(float t, const Quaternion& q0, const Quaternion& q1, Quaternion* out) {
    Quaternion::Slerp(out, q0, q1, t);
}

void MATH_MatrixToQuaternion(Quaternion* out, const Matrix& m) {
    out->FromMatrix(m);
}

void Quaternion::MultiplyBy(const Quaternion& r) {
    // The product is complete before it is stored, so r may be this same object. r acts before the
    // rotation already held.
    MATH_QuaternionMultiply(this, *this, r);
}

Quaternion* Quaternion::MakeAxisAngle(Quaternion* out, const Vector& axis, float angle) {
    out->FromAxisAngle(axis, angle);
    return out;
}

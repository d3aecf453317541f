#pragma once
#include <cstddef>
#include <type_traits>

#include "core/math/vector.h"

// A rotation as x, y, z, w with identity (0, 0, 0, 1). Products follow the
// matrix convention: in q·r the rotation r applies first.
struct alignas(16) Quaternion {
    float x, y, z, w;

    Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void SetIdentity() { *this = Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }
    // All four neither NaN nor infinite.
    bool IsFinite() const;
    // All four divided by the four-component length; a zero quaternion stays zero.
    void Normalize();
    // q·(v.x, v.y, v.z, 0)·q̄ with w = 0. Uses the conjugate, so q must be unit.
    void RotateVector(Vector* out, const Vector& v) const;

    // (axis·sin(a/2), cos(a/2)) with the axis normalised; a zero axis gives
    // the identity.
    void FromAxisAngle(const Vector& axis, float angle);
    // angle = 2·acos(w); axis = all four components / sin(acos(w)), or zero
    // when that sine is 0.
    void ToAxisAngle(Vector* axis, float* angle) const;
    // A rotation vector's direction is the axis and its length the angle.
    void FromRotationVector(const Vector& v);
    void ToRotationVector(Vector* out) const;
    // From an x-y-z Euler triple; its matrix equals Matrix::FromEulerXYZ.
    void FromEuler(const Vector& e);
    // From the rotation part of m, normalised.
    void FromMatrix(const Matrix& m);

    // Along the shorter arc; linear weights when the arcs are within 0.99999
    // in cosine. The result is normalised.
    static void Slerp(Quaternion* out, const Quaternion& q0, const Quaternion& q1, float t);
    // The shortest rotation taking the direction of from onto that of to;
    // identity when either has zero length.
    static void FromTwoVectors(Quaternion* out, const Vector& from, const Vector& to);
    // this becomes this·r.
    void MultiplyBy(const Quaternion& r);
    // FromAxisAngle into out; answers out.
    static Quaternion* MakeAxisAngle(Quaternion* out, const Vector& axis, float angle);
};
static_assert(sizeof(Quaternion) == 16);
static_assert(alignof(Quaternion) == 16);
static_assert(std::is_trivially_copyable_v<Quaternion>);
static_assert(offsetof(Quaternion, w) == 12);

// Hamilton product q·r (out may be q or r). Inline, as is RotateVector:
// the physics step rotates in its inner loops.
inline void MATH_QuaternionMultiply(Quaternion* out, const Quaternion& q, const Quaternion& r) {
    *out = Quaternion(q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y, q.w * r.y - q.x * r.z + q.y * r.w + q.z * r.x,
                      q.w * r.z + q.x * r.y - q.y * r.x + q.z * r.w, q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z);
}

inline void Quaternion::RotateVector(Vector* out, const Vector& v) const {
    Quaternion t;
    MATH_QuaternionMultiply(&t, *this, Quaternion(v.x, v.y, v.z, 0.0f));
    MATH_QuaternionMultiply(&t, t, Quaternion(-x, -y, -z, w));
    *out = Vector(t.x, t.y, t.z, 0.0f);
}
void MATH_QuaternionMultiplyCopy(Quaternion* out, const Quaternion& q, const Quaternion& r);
// The conjugate divided by x² + y² + z² + w².
void MATH_QuaternionInverse(Quaternion* out, const Quaternion& q);
void MATH_QuaternionSlerp(float t, const Quaternion& q0, const Quaternion& q1, Quaternion* out);
void MATH_MatrixToQuaternion(Quaternion* out, const Matrix& m);

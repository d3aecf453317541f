#pragma once
#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"

// The vector operations the physics writes as formulas, in value form: x, y
// and z, with w = 0.

inline Vector PHYS_Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline Vector PHYS_Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline Vector PHYS_Scale(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

// Component k of v: x, y or z for 0, 1 or 2.
inline float PHYS_Axis(const Vector& v, int k) {
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

inline Vector PHYS_Neg(const Vector& v) {
    return Vector(-v.x, -v.y, -v.z);
}

inline float PHYS_Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float PHYS_LengthSquared(const Vector& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

inline Vector PHYS_Cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// v scaled to length 1; the zero vector stays.
inline Vector PHYS_Unit(const Vector& v) {
    const float l = std::sqrt(PHYS_LengthSquared(v));
    return l > 0.0f ? PHYS_Scale(v, 1.0f / l) : v;
}

inline Vector PHYS_Min(const Vector& a, const Vector& b) {
    return Vector(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

inline Vector PHYS_Max(const Vector& a, const Vector& b) {
    return Vector(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// q applied to v; q̄ undoes a unit q.
inline Vector PHYS_Rotate(const Quaternion& q, const Vector& v) {
    Vector out;
    q.RotateVector(&out, v);
    return out;
}

// The rows of a 3 by 3 (a world inverse inertia, symmetric) times v.
inline Vector PHYS_MulRows(const Matrix& m, const Vector& v) {
    return Vector(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                  m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                  m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

inline Quaternion PHYS_Conjugate(const Quaternion& q) {
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}

// Two unit vectors perpendicular to a unit v: p = unit(v.z, 0, −v.x) when
// |v.z| > 0.5, else unit(v.y, −v.x, 0); q = v × p. Contact planes, joint
// frames and ropes share it.
inline void PHYS_PerpendicularBasis(const Vector& v, Vector* p, Vector* q) {
    const Vector t = std::fabs(v.z) > 0.5f ? Vector(v.z, 0.0f, -v.x) : Vector(v.y, -v.x, 0.0f);
    *p = PHYS_Scale(t, 1.0f / std::sqrt(PHYS_LengthSquared(t)));
    *q = PHYS_Cross(v, *p);
}

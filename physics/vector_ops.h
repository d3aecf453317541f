#pragma once
#include <algorithm>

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

inline Vector PHYS_Cross(const Vector& a, const Vector& b) {
    Vector out;
    MATH_CrossProduct(&out, a, b);
    return out;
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

inline Quaternion PHYS_Conjugate(const Quaternion& q) {
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}

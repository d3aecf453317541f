#pragma once
#include <cmath>

#include "core/math/vector.h"

// The three-component vector sums of the camera's modes (w is left 1).
namespace camvec {

inline Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

// a + b x s.
inline Vector Add(const Vector& a, const Vector& b, float s = 1.0f) {
    return Vector(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}

inline float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float Length(const Vector& v) {
    return std::sqrt(Dot(v, v));
}

inline Vector Cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The direction of v, or `otherwise` for a zero vector.
inline Vector Unit(const Vector& v, const Vector& otherwise = Vector(0.0f, -1.0f, 0.0f)) {
    const float l = Length(v);
    return l > 0.0f ? Vector(v.x / l, v.y / l, v.z / l) : otherwise;
}

}  // namespace camvec

#pragma once
#include <cmath>

#include "core/math/matrix.h"
#include "fx/effect_primitives.h"

// Where a segment (or attachment point -n) of an instance stands; false
// when the instance has no such matrix.
inline bool FX_SegmentPoint(Instance* instance, int32_t segment, Vector* out) {
    Matrix m;
    if (!FX_ResolveSegmentMatrix(instance, segment, &m)) return false;
    *out = Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
    return true;
}

inline float FX_PointDistance(const Vector& a, const Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

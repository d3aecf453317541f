#pragma once
#include <algorithm>
#include <cmath>

#include "core/math/vector.h"
#include "physics/collision_mesh.h"
#include "physics/shape_queries.h"

// Tests of a collision mesh's node boxes (CollisionNodeBox) for the tree
// walks: a segment against a box, and a query box against a box. Inline:
// a walk runs them at every node it considers.

// A node box may be entered this far (in segment fractions) beyond the
// fraction a walk still looks for: the box test and the triangle test round
// differently.
constexpr float kMeshFractionSlack = 1.0e-5f;

// A segment start + t·dd in mesh coordinates as the box test reads it.
struct MeshSegment {
    float start[3];
    float inverse[3];  // 1 / dd per axis
    bool still[3];     // too little motion along the axis to divide by
};

inline MeshSegment COLL_MeshSegment(const Vector& s, const Vector& dd) {
    MeshSegment g;
    const float start[3] = {s.x, s.y, s.z}, d[3] = {dd.x, dd.y, dd.z};
    for (int k = 0; k < 3; ++k) {
        g.start[k] = start[k];
        // The box growth covers the segment's whole motion along the axis.
        g.still[k] = std::fabs(d[k]) < kCollEpsilon;
        g.inverse[k] = g.still[k] ? 0.0f : 1.0f / d[k];
    }
    return g;
}

// Whether the segment lies inside the box for some fraction in [0, limit]
// (within the slack); entry is the first such fraction.
inline bool COLL_SegmentEntersBox(const CollisionNodeBox& box, const MeshSegment& g, float limit, float* entry) {
    float lo = 0.0f, hi = limit;
    for (int k = 0; k < 3; ++k) {
        if (g.still[k]) {
            if (g.start[k] < box.min[k] || g.start[k] > box.max[k]) return false;
            continue;
        }
        float a = (box.min[k] - g.start[k]) * g.inverse[k], b = (box.max[k] - g.start[k]) * g.inverse[k];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    }
    if (!(lo <= hi + kMeshFractionSlack)) return false;
    *entry = lo;
    return true;
}

// Whether the query box {lo, hi} (mesh coordinates) meets the node's box.
inline bool COLL_BoxMeetsNode(const CollisionNodeBox& box, const Vector& lo, const Vector& hi) {
    return lo.x <= box.max[0] && box.min[0] <= hi.x && lo.y <= box.max[1] && box.min[1] <= hi.y &&
           lo.z <= box.max[2] && box.min[2] <= hi.z;
}

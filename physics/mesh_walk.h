#pragma once
#include <algorithm>
#include <cmath>

#include "core/math/vector.h"
#include "physics/collision_mesh.h"
#include "physics/shape_queries.h"

// The walk of a collision mesh's node tree that the queries share, and the
// tests of the node boxes (CollisionNodeBox) they make on the way: a
// segment against a box, and a query box against a box. Inline: a walk
// runs them at every node it considers.

// A depth-first walk holds at most one pending entry a level besides the
// one it is at; the loader allows trees of at most kCollisionMeshMaxDepth
// levels.
constexpr int32_t kMeshWalkStack = kCollisionMeshMaxDepth + 1;

// The entry of a walk that carries nothing but the node.
struct MeshWalkNode {
    uint32_t node;
};

// How a walk ended: stopped by its visit with entries still to go, or
// having dropped a child that found the stack full (a tree nobody checked).
struct MeshWalkEnd {
    bool stopped;
    bool full;
};

inline uint32_t COLL_FirstChild(uint32_t index) {
    return index + 1;
}

inline uint32_t COLL_SecondChild(uint32_t index, const CollisionMeshNode& node) {
    return index + node.indexOrSkip;
}

// Walks the mesh's tree depth first from the entry root. An entry is a
// node index (`node`) with whatever the query carries along with it. Each
// entry taken from the stack goes to visit(entry, node, push): a leaf has
// its faces tested; an inner node has the children it wants pushed with
// push(entry), the last pushed being taken first. visit answers false to
// end the walk.
template <class Entry, class Visit>
MeshWalkEnd COLL_WalkMeshTree(const CollisionMesh* mesh, const Entry& root, Visit&& visit) {
    Entry stack[kMeshWalkStack];
    int32_t top = 0;
    stack[top++] = root;
    MeshWalkEnd end{false, false};
    auto push = [&](const Entry& entry) {
        if (top == kMeshWalkStack) {
            end.full = true;
            return;
        }
        stack[top++] = entry;
    };
    while (top > 0) {
        const Entry entry = stack[--top];
        if (!visit(entry, mesh->root[entry.node], push)) {
            end.stopped = true;
            break;
        }
    }
    return end;
}

// A node box may be entered this far (in segment fractions) beyond the
// fraction a walk still looks for: the box test and the triangle test round
// differently.
constexpr float kMeshFractionSlack = 1.0e-5f;

// A segment start + t·dd in mesh coordinates as the box test reads it.
struct MeshSegment {
    float start[3];
    // 1 / dd per axis: infinite without motion along it, which the test
    // below turns into "inside the slab or not" without a branch.
    float inverse[3];
    bool down[3];  // moving down the axis (or -0): the box's maximum comes first
};

inline MeshSegment COLL_MeshSegment(const Vector& s, const Vector& dd) {
    MeshSegment g;
    const float start[3] = {s.x, s.y, s.z}, d[3] = {dd.x, dd.y, dd.z};
    for (int k = 0; k < 3; ++k) {
        g.start[k] = start[k];
        g.inverse[k] = 1.0f / d[k];
        g.down[k] = std::signbit(g.inverse[k]);
    }
    return g;
}

// Whether the segment lies inside the box for some fraction in [0, limit]
// (within the slack); entry is the first such fraction. A start on a slab's
// plane without motion along it makes 0 × infinity, which the comparisons
// pass over: it counts as inside.
inline bool COLL_SegmentEntersBox(const CollisionNodeBox& box, const MeshSegment& g, float limit, float* entry) {
    float lo = 0.0f, hi = limit;
    // Written out per axis: the walks spend most of their time here.
    auto slab = [&](int k) {
        const float nearPlane = g.down[k] ? box.max[k] : box.min[k];
        const float farPlane = g.down[k] ? box.min[k] : box.max[k];
        const float a = (nearPlane - g.start[k]) * g.inverse[k], b = (farPlane - g.start[k]) * g.inverse[k];
        lo = a > lo ? a : lo;
        hi = b < hi ? b : hi;
    };
    slab(0);
    slab(1);
    slab(2);
    if (!(lo <= hi + kMeshFractionSlack)) return false;
    *entry = lo;
    return true;
}

// Whether the query box {lo, hi} (mesh coordinates) meets the node's box.
inline bool COLL_BoxMeetsNode(const CollisionNodeBox& box, const Vector& lo, const Vector& hi) {
    return lo.x <= box.max[0] && box.min[0] <= hi.x && lo.y <= box.max[1] && box.min[1] <= hi.y && lo.z <= box.max[2] &&
           box.min[2] <= hi.z;
}

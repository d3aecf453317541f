#include "physics/mesh_queries.h"

#include <algorithm>
#include <cmath>

#include "physics/collision_mesh.h"
#include "physics/mesh_walk.h"
#include "physics/physics_warning.h"
#include "physics/shape_queries.h"
#include "physics/vector_ops.h"

namespace {

// The walks keep node indices; the loader allows trees of at most 255
// levels, so 256 pending entries always suffice.
constexpr int32_t kWalkStack = kCollisionMeshMaxDepth + 1;

float Axis(const Vector& v, int k) {
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

bool FaceCounts(const CollisionFace& face, uint32_t mask) {
    return (face.mask & mask) && !(face.flags & kFaceNoCollide);
}

bool BoundsTest(const CollisionMesh* mesh, const Vector& s, const Vector& dd) {
    const Vector e = PHYS_Add(s, dd);
    return COLL_SegmentAabbOverlap(s, dd, PHYS_Min(s, e), PHYS_Max(s, e), mesh->boundsMin, mesh->boundsMax);
}

void StackFull() {
    PHYS_Warning("WARNING: too many collision faces in query");
}

// A segment moving up a node's split axis meets the first child (the lower
// one) first, so the second is pushed first; otherwise the first is.
bool PushSecondFirst(float dk) {
    return !(fabsf(dk) < kCollEpsilon) && dk > 0.0f;
}

// The nearest face of a leaf the segment hits from the front; a later face
// wins a tie. best is the fraction to beat; normal is left unnormalised.
void NearestInLeaf(const CollisionMesh* mesh, const CollisionMeshNode& leaf, const Vector& s, const Vector& dd,
                   uint32_t mask, float* best, const CollisionFace** bestFace, Vector* normal) {
    for (uint32_t f = leaf.indexOrSkip; f < uint32_t(leaf.indexOrSkip) + leaf.faceCount; ++f) {
        const CollisionFace& face = mesh->faces[f];
        if (!FaceCounts(face, mask)) continue;
        const Vector v0 = COLL_MeshVertex(*mesh, face.corners[0]);
        const Vector v1 = COLL_MeshVertex(*mesh, face.corners[1]);
        const Vector v2 = COLL_MeshVertex(*mesh, face.corners[2]);
        float t = *best;
        Vector n;
        if (COLL_RayTriangleFraction(&t, &n, s, dd, v0, v1, v2) && t <= *best) {
            *best = t;
            *bestFace = &face;
            *normal = n;
        }
    }
}

// Every face of a leaf the segment crosses from the front, while room is
// left.
void CrossedInLeaf(const CollisionMesh* mesh, const CollisionMeshNode& leaf, const Vector& s, const Vector& dd,
                   uint32_t mask, MeshRayRecord* out, int32_t capacity, int32_t* n) {
    for (uint32_t f = leaf.indexOrSkip; f < uint32_t(leaf.indexOrSkip) + leaf.faceCount && *n < capacity; ++f) {
        const CollisionFace& face = mesh->faces[f];
        if (!FaceCounts(face, mask)) continue;
        float t = 1.0f;
        Vector normal;
        if (COLL_RayTriangleFraction(&t, &normal, s, dd, COLL_MeshVertex(*mesh, face.corners[0]),
                                     COLL_MeshVertex(*mesh, face.corners[1]), COLL_MeshVertex(*mesh, face.corners[2])))
            out[(*n)++] = MeshRayRecord{&face, t};
    }
}

struct PendingNode {
    uint32_t node;
    float t0, t1;
};

// The nearest hit by the split planes alone, for a mesh without node
// boxes: each pending node carries the part [t0, t1] of the segment that
// its split ranges leave.
const CollisionFace* NearestBySplits(const CollisionMesh* mesh, const Vector& s, const Vector& dd, uint32_t mask,
                                     float* best, Vector* normal) {
    PendingNode stack[kWalkStack];
    int32_t top = 0;
    stack[top++] = PendingNode{0, 0.0f, 1.0f};
    const CollisionFace* bestFace = nullptr;
    auto push = [&](uint32_t node, float t0, float t1) {
        if (top == kWalkStack) {
            StackFull();
            return;
        }
        stack[top++] = PendingNode{node, t0, t1};
    };
    while (top > 0) {
        const PendingNode entry = stack[--top];
        if (entry.t0 > *best) continue;
        const CollisionMeshNode& node = mesh->root[entry.node];
        if (node.faceCount) {
            NearestInLeaf(mesh, node, s, dd, mask, best, &bestFace, normal);
            continue;
        }
        const int k = node.axis;
        const uint32_t first = entry.node + 1, second = entry.node + node.indexOrSkip;
        const float A = node.firstMax, B = node.secondMin;
        const float sk = Axis(s, k), dk = Axis(dd, k);
        if (fabsf(dk) < kCollEpsilon) {
            const float x = sk + entry.t0 * dk;
            if (A >= x) push(first, entry.t0, entry.t1);
            if (x >= B) push(second, entry.t0, entry.t1);
            continue;
        }
        const float tA = (A - sk) / dk, tB = (B - sk) / dk;
        if (dk > 0.0f) {
            if (entry.t1 >= tB) push(second, std::max(entry.t0, tB), entry.t1);
            if (tA >= entry.t0) push(first, entry.t0, std::min(entry.t1, tA));
        } else {
            if (tA <= entry.t1) push(first, std::max(entry.t0, tA), entry.t1);
            if (tB >= entry.t0) push(second, entry.t0, std::min(entry.t1, tB));
        }
    }
    return bestFace;
}

// The nearest hit through the node boxes: a node is entered only when the
// segment meets its box before the best hit so far, nearer child first as
// the split planes order them, so faces are tested in the order the split
// walk tests them and ties go the same way.
const CollisionFace* NearestByBoxes(const CollisionMesh* mesh, const Vector& s, const Vector& dd, uint32_t mask,
                                    float* best, Vector* normal) {
    const CollisionNodeBox* boxes = mesh->nodeBoxes;
    const MeshSegment segment = COLL_MeshSegment(s, dd);
    struct Pending {
        uint32_t node;
        float entry;
    };
    Pending stack[kWalkStack];
    int32_t top = 0;
    float entry;
    if (!COLL_SegmentEntersBox(boxes[0], segment, *best, &entry)) return nullptr;
    stack[top++] = Pending{0, entry};
    const CollisionFace* bestFace = nullptr;
    while (top > 0) {
        const Pending pending = stack[--top];
        if (pending.entry > *best + kMeshFractionSlack) continue;
        const CollisionMeshNode& node = mesh->root[pending.node];
        if (node.faceCount) {
            NearestInLeaf(mesh, node, s, dd, mask, best, &bestFace, normal);
            continue;
        }
        const uint32_t first = pending.node + 1, second = pending.node + node.indexOrSkip;
        const bool pushSecond = PushSecondFirst(Axis(dd, node.axis));
        for (uint32_t child : {pushSecond ? second : first, pushSecond ? first : second}) {
            if (!COLL_SegmentEntersBox(boxes[child], segment, *best, &entry)) continue;
            if (top == kWalkStack) {
                StackFull();
                continue;
            }
            stack[top++] = Pending{child, entry};
        }
    }
    return bestFace;
}

}  // namespace

bool COLL_SegmentAabbOverlap(const Vector& start, const Vector& d, const Vector& segMin, const Vector& segMax,
                             const Vector& min, const Vector& max) {
    for (int k = 0; k < 3; ++k)
        if (Axis(segMin, k) > Axis(max, k) || Axis(min, k) > Axis(segMax, k)) return false;
    const Vector c = PHYS_Scale(PHYS_Add(min, max), 0.5f);
    const Vector e = PHYS_Scale(PHYS_Sub(max, min), 0.5f);
    const Vector m = PHYS_Sub(start, c);
    const Vector x = PHYS_Cross(d, m);
    const Vector ad(fabsf(d.x), fabsf(d.y), fabsf(d.z));
    if (fabsf(x.x) > e.y * ad.z + e.z * ad.y) return false;
    if (fabsf(x.y) > e.x * ad.z + e.z * ad.x) return false;
    if (fabsf(x.z) > e.x * ad.y + e.y * ad.x) return false;
    return true;
}

const CollisionFace* COLL_RayMeshNearest(const CollisionMesh* mesh, Vector* point, Vector* normal, const Vector& start,
                                         const Vector& end, uint32_t mask) {
    const Vector s = PHYS_Sub(start, mesh->origin);
    const Vector dd = PHYS_Sub(end, start);
    if (!mesh->root || !BoundsTest(mesh, s, dd)) return nullptr;
    float best = 1.0f;
    Vector raw;
    const CollisionFace* face = mesh->nodeBoxes ? NearestByBoxes(mesh, s, dd, mask, &best, &raw)
                                                : NearestBySplits(mesh, s, dd, mask, &best, &raw);
    if (!face) return nullptr;
    *normal = PHYS_Unit(raw);
    *point = PHYS_Add(start, PHYS_Scale(dd, best));
    return face;
}

int32_t COLL_RayMeshAll(const CollisionMesh* mesh, MeshRayRecord* out, int32_t capacity, const Vector& start,
                        const Vector& end, uint32_t mask) {
    const Vector s = PHYS_Sub(start, mesh->origin);
    const Vector dd = PHYS_Sub(end, start);
    if (capacity <= 0 || !mesh->root || !BoundsTest(mesh, s, dd)) return 0;
    const CollisionNodeBox* boxes = mesh->nodeBoxes;
    const MeshSegment segment = COLL_MeshSegment(s, dd);
    float entry;
    if (boxes && !COLL_SegmentEntersBox(boxes[0], segment, 1.0f, &entry)) return 0;
    uint32_t stack[kWalkStack];
    int32_t top = 0;
    stack[top++] = 0;
    int32_t n = 0;
    auto push = [&](uint32_t node) {
        if (boxes && !COLL_SegmentEntersBox(boxes[node], segment, 1.0f, &entry)) return;
        if (top == kWalkStack) {
            StackFull();
            return;
        }
        stack[top++] = node;
    };
    while (top > 0 && n < capacity) {
        const uint32_t index = stack[--top];
        const CollisionMeshNode& node = mesh->root[index];
        if (node.faceCount) {
            CrossedInLeaf(mesh, node, s, dd, mask, out, capacity, &n);
            continue;
        }
        const int k = node.axis;
        const uint32_t first = index + 1, second = index + node.indexOrSkip;
        if (boxes) {
            // The boxes decide; the split order stays.
            const bool pushSecond = PushSecondFirst(Axis(dd, k));
            push(pushSecond ? second : first);
            push(pushSecond ? first : second);
            continue;
        }
        const float A = node.firstMax, B = node.secondMin;
        const float sk = Axis(s, k), dk = Axis(dd, k);
        if (fabsf(dk) < kCollEpsilon) {
            if (sk <= A) push(first);
            if (sk >= B) push(second);
        } else if (dk < 0.0f) {
            if ((A - sk) / dk <= 1.0f) push(first);
            if ((B - sk) / dk >= 0.0f) push(second);
        } else {
            if ((B - sk) / dk <= 1.0f) push(second);
            if ((A - sk) / dk >= 0.0f) push(first);
        }
    }
    return n;
}

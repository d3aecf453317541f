/*
 * Tests a segment against the triangle tree of a collision mesh, for the nearest front-facing hit
 * or for all of them up to a capacity. Both entry points move the start into the mesh's space,
 * reject by the mesh's bounds and then hand COLL_WalkMeshTree a visitor that tests the faces of
 * leaves and pushes the children of inner nodes. Children are chosen by node boxes where the mesh
 * has them, otherwise by split planes. Hits are fractions of the segment, 0 at its start and 1 at
 * its end, and the nearest search uses its best fraction to discard nodes.
 */
#include "physics/mesh_queries.h"

#include <algorithm>
#include <cmath>

#include "physics/collision_mesh.h"
#include "physics/mesh_walk.h"
#include "physics/physics_warning.h"
#include "physics/shape_queries.h"
#include "physics/vector_ops.h"

namespace {

// One shared bit is enough: a mask of 3 takes faces carrying either 1 or 2. A face whose own mask
// is 0 never counts.
bool FaceCounts(const CollisionFace& face, uint32_t mask) {
    return (face.mask & mask) && !(face.flags & kFaceNoCollide);
}

// s is relative to the mesh's origin, as the bounds are; dd is the whole step to the end, not a
// unit direction.
bool BoundsTest(const CollisionMesh* mesh, const Vector& s, const Vector& dd) {
    const Vector e = PHYS_Add(s, dd);
    return COLL_SegmentAabbOverlap(s, dd, PHYS_Min(s, e), PHYS_Max(s, e), mesh->boundsMin, mesh->boundsMax);
}

// Only warns. The callers still return what the walk had found, which may then be incomplete.
void StackFull() {
    PHYS_Warning("WARNING: too many collision faces in query");
}

// A segment moving up a node's split axis meets the first child (the lower
// one) first, so the second is pushed first; otherwise the first is.
bool PushSecondFirst(float dk) {
    // Must agree with the push order in the split walks, which push the first child first for a
    // segment nearly parallel to the plane.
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
        // The triangle test works on a copy, so best changes only together with the face and
        // normal that belong to it.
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
        // Each face is measured against the whole segment, so one hit doesn't hide another.
        // Records come out in face order, not sorted by fraction.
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
    const CollisionFace* bestFace = nullptr;
    auto visit = [&](const PendingNode& entry, const CollisionMeshNode& node, auto& push) {
        // Checked when the node is taken up, not when pushed, since a leaf visited in between may
        // have lowered best.
        if (entry.t0 > *best) return true;
        if (node.faceCount) {
            NearestInLeaf(mesh, node, s, dd, mask, best, &bestFace, normal);
            return true;
        }
        const int k = node.axis;
        const uint32_t first = COLL_FirstChild(entry.node), second = COLL_SecondChild(entry.node, node);
        // The first child reaches up to A and the second starts at B. The two may overlap, or
        // leave a gap that belongs to neither.
        const float A = node.firstMax, B = node.secondMin;
        const float sk = PHYS_Axis(s, k), dk = PHYS_Axis(dd, k);
        // Dividing by such a small dk would give useless fractions, so the position on the axis
        // decides, and both children are pushed where they overlap.
        if (fabsf(dk) < kCollEpsilon) {
            const float x = sk + entry.t0 * dk;
            if (A >= x) push(PendingNode{first, entry.t0, entry.t1});
            if (x >= B) push(PendingNode{second, entry.t0, entry.t1});
            return true;
        }
        const float tA = (A - sk) / dk, tB = (B - sk) / dk;
        // With sk = 0, dk = 10, A = 4 and B = 6, the second child gets [0.6, 1] and the first [0,
        // 0.4]. The first is pushed last so that it is visited first.
        if (dk > 0.0f) {
            if (entry.t1 >= tB) push(PendingNode{second, std::max(entry.t0, tB), entry.t1});
            if (tA >= entry.t0) push(PendingNode{first, entry.t0, std::min(entry.t1, tA)});
        } else {
            // Downwards the roles swap: from sk = 10 with dk = -10 and the same planes, the first
            // child gets [0.6, 1] and the second [0, 0.4].
            if (tA <= entry.t1) push(PendingNode{first, std::max(entry.t0, tA), entry.t1});
            if (tB >= entry.t0) push(PendingNode{second, entry.t0, std::min(entry.t1, tB)});
        }
        return true;
    };
    if (COLL_WalkMeshTree(mesh, PendingNode{0, 0.0f, 1.0f}, visit).full) StackFull();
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
    // Scratch shared with the visitor: each box test that succeeds leaves its entry fraction here,
    // to be copied into the pending node at once.
    float entry;
    if (!COLL_SegmentEntersBox(boxes[0], segment, *best, &entry)) return nullptr;
    const CollisionFace* bestFace = nullptr;
    auto visit = [&](const Pending& pending, const CollisionMeshNode& node, auto& push) {
        // The slack keeps a node that starts almost exactly at the best hit, so a face that ties
        // with it still gets its test.
        if (pending.entry > *best + kMeshFractionSlack) return true;
        if (node.faceCount) {
            NearestInLeaf(mesh, node, s, dd, mask, best, &bestFace, normal);
            return true;
        }
        const uint32_t first = COLL_FirstChild(pending.node), second = COLL_SecondChild(pending.node, node);
        const bool pushSecond = PushSecondFirst(PHYS_Axis(dd, node.axis));
        // The box test uses the best fraction known now; the test at the top repeats the check
        // once the node's turn comes.
        for (uint32_t child : {pushSecond ? second : first, pushSecond ? first : second})
            if (COLL_SegmentEntersBox(boxes[child], segment, *best, &entry)) push(Pending{child, entry});
        return true;
    };
    if (COLL_WalkMeshTree(mesh, Pending{0, entry}, visit).full) StackFull();
    return bestFace;
}

}  // namespace

// A separating-axis test: the box's three axes first, then the cross products of the segment with
// them. segMin and segMax must be the bounds of start and start + d. Comparisons are strict, so
// touching counts as overlap.
bool COLL_SegmentAabbOverlap(const Vector& start, const Vector& d, const Vector& segMin, const Vector& segMax,
                             const Vector& min, const Vector& max) {
    for (int k = 0; k < 3; ++k)
        if (PHYS_Axis(segMin, k) > PHYS_Axis(max, k) || PHYS_Axis(min, k) > PHYS_Axis(segMax, k)) return false;
    const Vector c = PHYS_Scale(PHYS_Add(min, max), 0.5f);
    const Vector e = PHYS_Scale(PHYS_Sub(max, min), 0.5f);
    const Vector m = PHYS_Sub(start, c);
    const Vector x = PHYS_Cross(d, m);
    const Vector ad(fabsf(d.x), fabsf(d.y), fabsf(d.z));
    // These catch a segment that passes a corner though its bounds overlap the box. For a box from
    // -1 to 1 and a segment from (0, 3, 0) to (3, 0, 0), the z product is 9 against a limit of 6:
    // no overlap.
    if (fabsf(x.x) > e.y * ad.z + e.z * ad.y) return false;
    if (fabsf(x.y) > e.x * ad.z + e.z * ad.x) return false;
    if (fabsf(x.z) > e.x * ad.y + e.y * ad.x) return false;
    return true;
}

// Returns a pointer into the mesh's own face array, or null with point and normal left untouched.
const CollisionFace* COLL_RayMeshNearest(const CollisionMesh* mesh, Vector* point, Vector* normal, const Vector& start,
                                         const Vector& end, uint32_t mask) {
    // A mesh is only shifted by its origin, not turned, so dd and the fractions hold in both
    // spaces and the hit point can be built from the unshifted start.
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

// Returns how many records were written to out. A result equal to capacity may mean that further
// hits were left out, and the records are not sorted by distance.
int32_t COLL_RayMeshAll(const CollisionMesh* mesh, MeshRayRecord* out, int32_t capacity, const Vector& start,
                        const Vector& end, uint32_t mask) {
    const Vector s = PHYS_Sub(start, mesh->origin);
    const Vector dd = PHYS_Sub(end, start);
    if (capacity <= 0 || !mesh->root || !BoundsTest(mesh, s, dd)) return 0;
    const CollisionNodeBox* boxes = mesh->nodeBoxes;
    const MeshSegment segment = COLL_MeshSegment(s, dd);
    float entry;
    // With all hits wanted there is no best fraction to narrow the search, so boxes are tested
    // against the full length, 1.
    if (boxes && !COLL_SegmentEntersBox(boxes[0], segment, 1.0f, &entry)) return 0;
    int32_t n = 0;
    auto visit = [&](const MeshWalkNode& at, const CollisionMeshNode& node, auto& pushEntry) {
        // Once out is full, further nodes could add nothing.
        if (n >= capacity) return false;
        if (node.faceCount) {
            CrossedInLeaf(mesh, node, s, dd, mask, out, capacity, &n);
            return true;
        }
        auto push = [&](uint32_t child) {
            if (!boxes || COLL_SegmentEntersBox(boxes[child], segment, 1.0f, &entry)) pushEntry(MeshWalkNode{child});
        };
        const int k = node.axis;
        const uint32_t first = COLL_FirstChild(at.node), second = COLL_SecondChild(at.node, node);
        if (boxes) {
            // The boxes decide; the split order stays.
            const bool pushSecond = PushSecondFirst(PHYS_Axis(dd, k));
            push(pushSecond ? second : first);
            push(pushSecond ? first : second);
            return true;
        }
        // Unlike the nearest search, this carries no narrowed range: each plane is compared with
        // the whole segment. With sk = 0, dk = 10 and B = 12 the fraction is 1.2, past the end,
        // and the second child is skipped.
        const float A = node.firstMax, B = node.secondMin;
        const float sk = PHYS_Axis(s, k), dk = PHYS_Axis(dd, k);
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
        return true;
    };
    if (COLL_WalkMeshTree(mesh, MeshWalkNode{0}, visit).full) StackFull();
    return n;
}

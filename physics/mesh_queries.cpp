#include "physics/mesh_queries.h"

#include <algorithm>
#include <cmath>

#include "physics/collision_mesh.h"
#include "physics/physics_warning.h"
#include "physics/shape_queries.h"
#include "physics/vector_ops.h"
#include "world/instance/model_queries.h"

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
    struct Entry {
        uint32_t node;
        float t0, t1;
    };
    Entry stack[kWalkStack];
    int32_t top = 0;
    stack[top++] = Entry{0, 0.0f, 1.0f};
    float best = 1.0f;
    const CollisionFace* bestFace = nullptr;
    auto push = [&](uint32_t node, float t0, float t1) {
        if (top == kWalkStack) {
            StackFull();
            return;
        }
        stack[top++] = Entry{node, t0, t1};
    };
    while (top > 0) {
        const Entry entry = stack[--top];
        if (entry.t0 > best) continue;
        const CollisionMeshNode& node = mesh->root[entry.node];
        if (node.faceCount) {
            for (uint32_t f = node.indexOrSkip; f < uint32_t(node.indexOrSkip) + node.faceCount; ++f) {
                const CollisionFace& face = mesh->faces[f];
                if (!FaceCounts(face, mask)) continue;
                Vector corners[3];
                INSTANCE_GetMeshTriangle(mesh, corners, &face);
                float t = best;
                Vector n;
                if (COLL_RayTriangle(&t, &n, s, dd, corners) && t <= best) {
                    best = t;
                    bestFace = &face;
                    *normal = n;
                }
            }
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
    if (!bestFace) return nullptr;
    *point = PHYS_Add(start, PHYS_Scale(dd, best));
    return bestFace;
}

int32_t COLL_RayMeshAll(const CollisionMesh* mesh, MeshRayRecord* out, int32_t capacity, const Vector& start,
                        const Vector& end, uint32_t mask) {
    const Vector s = PHYS_Sub(start, mesh->origin);
    const Vector dd = PHYS_Sub(end, start);
    if (capacity <= 0 || !mesh->root || !BoundsTest(mesh, s, dd)) return 0;
    uint32_t stack[kWalkStack];
    int32_t top = 0;
    stack[top++] = 0;
    int32_t n = 0;
    auto push = [&](uint32_t node) {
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
            for (uint32_t f = node.indexOrSkip; f < uint32_t(node.indexOrSkip) + node.faceCount && n < capacity; ++f) {
                const CollisionFace& face = mesh->faces[f];
                if (!FaceCounts(face, mask)) continue;
                Vector corners[3];
                INSTANCE_GetMeshTriangle(mesh, corners, &face);
                float t = 1.0f;
                Vector normal;
                if (COLL_RayTriangle(&t, &normal, s, dd, corners)) out[n++] = MeshRayRecord{&face, t};
            }
            continue;
        }
        const int k = node.axis;
        const uint32_t first = index + 1, second = index + node.indexOrSkip;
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

/*
 * Answers ray, box, lowest-height and sweep queries on a physics world. Rays against geometries go
 * through the broad phase, which calls back into a per-geometry test with a filter record, while
 * rays against meshes walk the world's mesh lists and shorten the ray at each hit. A sweep moves a
 * geometry's centre as such a ray, first against meshes and then against geometries, using the
 * pair table as its filter. Outputs other than the normal of a geometry ray are written only on
 * success.
 */
#include "physics/world_queries.h"

#include <cmath>

#include "physics/collider.h"
#include "physics/collision_geometry.h"
#include "physics/collision_mesh.h"
#include "physics/mesh_queries.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/shape_queries.h"
#include "physics/sweep_and_prune.h"
#include "physics/vector_ops.h"

namespace {

// Carries the caller's filter and its data through the broad phase's single user pointer. It lives
// on the query's stack, so it is valid only during the cast.
struct GeomFilterRecord {
    RayGeomFilter filter;
    void* data;
};

struct SweepFilterRecord {
    PhysicsWorld* world;
    CollisionGeometry* sweeping;
};

constexpr float kNormalLength = 100.0f;

// The per-geometry test of a ray query; only a hit counts, not a start
// inside the shape.
int32_t PHYS_RayTestGeom(float* t, void* normalOut, const Vector& start, const Vector& delta, void* boxData,
                         void* user) {
    CollisionGeometry* g = static_cast<CollisionGeometry*>(boxData);
    const GeomFilterRecord* record = static_cast<const GeomFilterRecord*>(user);
    Vector* normal = static_cast<Vector*>(normalOut);
    // The flag and body checks come before the caller's filter, so a filter never sees a geometry
    // that rays ignore or whose body is inactive.
    if (!(g->flags & kGeomHitByRays) || (g->body && (g->body->flags & kBodyInactive))) return 0;
    if (record->filter && !record->filter(g, record->data)) return 0;
    int32_t r = 0;
    switch (g->type) {
        case kGeomBox:
            r = COLL_RayBox(t, normal, start, delta, COLL_BoxRecord(g));
            break;
        case kGeomCapsule: {
            // The axis runs along local z: a length of 4 puts the two ends 2 units either side of
            // the world position.
            const Vector half = PHYS_Rotate(g->worldOrientation, Vector(0.0f, 0.0f, 0.5f * g->length));
            r = COLL_RayCapsule(t, normal, start, delta, PHYS_Sub(g->worldPosition, half),
                                PHYS_Add(g->worldPosition, half), g->radius);
            break;
        }
        case kGeomPlane: {
            const Vector& plane = g->shape;
            const float e = PHYS_Dot(plane, delta);
            if (e == 0.0f) return 0;
            // The plane is the set of points whose dot product with the normal is w. From height
            // 10 with a delta of -20 toward height 0, s is 0.5. It counts only up to the present
            // *t, so a farther plane can't replace a nearer hit. The plane's own normal is
            // returned whichever side the ray comes from.
            const float s = (plane.w - PHYS_Dot(plane, start)) / e;
            if (!(s >= 0.0f && s <= *t)) return 0;
            *t = s;
            *normal = plane;
            return 1;
        }
        case kGeomSphere:
            r = COLL_RaySphere(t, normal, start, delta, g->worldPosition, g->radius);
            break;
        default:
            return 0;
    }
    return r == 1;
}

// A null second body stands for the world.
bool HeldToWorld(const RigidBody* body) {
    return PHYS_AreBodiesJointed(body, nullptr);
}

// Limits a sweep to geometries that aren't flagged as moving. The ray test runs first, so
// candidates must also be open to rays.
int32_t PHYS_SweepFilter(CollisionGeometry* candidate, void* data) {
    const SweepFilterRecord* record = static_cast<const SweepFilterRecord*>(data);
    CollisionGeometry* g = record->sweeping;
    if ((candidate->flags & kGeomMoving) || !(candidate->flags & kGeomHitsGeoms)) return 0;
    // Equal bodies include two nulls, so a geometry without a body never stops another one
    // without.
    if (candidate == g || candidate->body == g->body) return 0;
    // Jointed pairs don't stop each other; for a candidate without a body, a joint to the world
    // counts the same way.
    if (candidate->body ? PHYS_AreBodiesJointed(g->body, candidate->body) : HeldToWorld(g->body)) return 0;
    const PhysicsPairFilter filter = record->world->pairTable[g->geomClass][candidate->geomClass].filter;
    // A pair without a filter is let through. The null takes the place of the mesh, as this is a
    // pair of geometries.
    return !filter || filter(nullptr, g, candidate);
}

void DrawNormal(const PhysicsWorld* world, const Vector& point, const Vector& normal) {
    if (world->drawContacts && world->drawRays)
        COLL_DebugLine(point, PHYS_Add(point, PHYS_Scale(normal, kNormalLength)), world->rayColour);
}

}  // namespace

bool PHYS_RayQuery(PhysicsWorld* world, RayHit* hit, const Vector& start, const Vector& end, uint32_t axes,
                   RayGeomFilter filter, void* filterData) {
    if (world->drawRays) COLL_DebugLine(start, end, world->rayColour);
    const Vector delta = PHYS_Sub(end, start);
    // t is a fraction of delta, not a length: on a ray of 200 units, 0.25 is 50 units from the
    // start. Beginning at 1 limits hits to the segment.
    float t = 1.0f;
    GeomFilterRecord record{filter, filterData};
    void* found = world->broadPhase->CastRay(&t, &hit->normal, start, delta, axes, PHYS_RayTestGeom, &record);
    if (!found) return false;
    hit->geometry = static_cast<CollisionGeometry*>(found);
    hit->point = PHYS_Add(start, PHYS_Scale(delta, t));
    // A hit right at the start gets no normal drawn.
    if (t > 0.0f) DrawNormal(world, hit->point, hit->normal);
    return true;
}

bool PHYS_RayQueryMeshes(PhysicsWorld* world, RayHit* hit, const Vector& start, const Vector& end, RayMeshFilter filter,
                         void* user, uint32_t mode) {
    if (world->drawRays) COLL_DebugLine(start, end, world->rayColour);
    // Later meshes are tested only up to the nearest hit so far. After a hit at 60 on a ray of
    // 100, the next mesh sees 60 units, so the last hit recorded is the nearest.
    Vector current = end;
    bool any = false;
    for (int32_t l = 0; l < world->limits.meshLists; ++l) {
        const MeshList& list = world->meshLists[l];
        for (int32_t m = 0; m < list.count; ++m) {
            const CollisionMesh* mesh = list.meshes[m];
            if (filter && !filter(mesh, user)) continue;
            Vector point, normal;
            const CollisionFace* face = COLL_RayMeshNearest(mesh, &point, &normal, start, current, mode);
            if (!face) continue;
            hit->point = point;
            hit->normal = normal;
            hit->meshList = l;
            hit->mesh = mesh;
            hit->face = face;
            current = point;
            any = true;
        }
    }
    if (any) DrawNormal(world, hit->point, hit->normal);
    return any;
}

// Accepts a null world as no hit; the mask is handed on as the mesh query's mode.
bool PHYS_SegmentHitsWorld(PhysicsWorld* world, RayHit* hit, const Vector& from, const Vector& to, RayMeshFilter filter,
                           void* filterValue, uint32_t mask) {
    return world && PHYS_RayQueryMeshes(world, hit, from, to, filter, filterValue, mask);
}

int32_t PHYS_QueryBox(PhysicsWorld* world, const Vector& min, const Vector& max, CollisionGeometry** out,
                      int32_t capacity) {
    // The broad phase's entries hold geometry pointers as untyped data, hence the cast of the
    // array.
    return world->broadPhase->QueryBox(min, max, reinterpret_cast<void**>(out), capacity);
}

bool PHYS_GetLowestMeshHeight(const PhysicsWorld* world, float* height) {
    if (!world) return false;
    bool any = false;
    float lowest = 0.0f;
    for (int32_t l = 0; l < world->limits.meshLists; ++l) {
        const MeshList& list = world->meshLists[l];
        for (int32_t m = 0; m < list.count; ++m) {
            const CollisionMesh* mesh = list.meshes[m];
            if (!mesh || mesh->faceCount == 0) continue;
            // Bounds are relative to the mesh's origin: a minimum of -20 with the origin at 50
            // gives 30.
            const float z = mesh->boundsMin.z + mesh->origin.z;
            if (!any || z < lowest) lowest = z;
            any = true;
        }
    }
    // Without a mesh that has faces, the caller's value is left alone.
    if (any) *height = lowest;
    return any;
}

// Tests the path of the centre alone; the shape's size enters only through the margin the caller
// gives. A mesh hit ends the search, even if a geometry lies nearer.
bool PHYS_SweepGeom(PhysicsWorld* world, SweepResult* result, CollisionGeometry* g, const Vector& position,
                    const Quaternion& orientation, float margin) {
    const Vector start = g->worldPosition;
    const Vector end = PHYS_Add(position, PHYS_Rotate(orientation, g->localPosition));
    const Vector move = PHYS_Sub(end, start);
    // Too short a move counts as no hit, which also keeps the division by its length below from
    // being by zero.
    if (fabsf(move.x) <= 0.0001f && fabsf(move.y) <= 0.0001f && fabsf(move.z) <= 0.0001f) return false;
    // The ray goes on past the target by margin, so surfaces just beyond it are found too.
    const Vector far = PHYS_Add(end, PHYS_Scale(move, margin / sqrtf(PHYS_LengthSquared(move))));
    if ((g->flags & (kGeomSweepMeshes | kGeomAlwaysSweep)) && !HeldToWorld(g->body)) {
        // Meshes use class 0 in the pair table.
        const PhysicsPairFilter filter = world->pairTable[0][g->geomClass].filter;
        // The nearest hit of every list: the first list's hit may lie behind
        // another unit's mesh.
        Vector current = far, bestPoint, bestNormal;
        bool any = false;
        for (int32_t l = 0; l < world->limits.meshLists; ++l) {
            const MeshList& list = world->meshLists[l];
            for (int32_t m = 0; m < list.count; ++m) {
                const CollisionMesh* mesh = list.meshes[m];
                if (filter && !filter(mesh, nullptr, g)) continue;
                Vector point, normal;
                if (!COLL_RayMeshNearest(mesh, &point, &normal, start, current, 255)) continue;
                bestPoint = current = point;
                bestNormal = normal;
                any = true;
            }
        }
        if (any) {
            result->normal = bestNormal;
            // Signed height of the target over the surface hit. For a floor at 0, a target at -3
            // gives -3, through the floor; a target at 1 with the floor inside the margin gives 1.
            result->distance = PHYS_Dot(PHYS_Sub(end, bestPoint), bestNormal);
            return true;
        }
    }
    if (g->flags & kGeomSweepGeoms) {
        RayHit hit{};
        SweepFilterRecord record{world, g};
        // The swept geometry's own box is met by this ray too; the filter is what keeps it from
        // stopping itself.
        if (PHYS_RayQuery(world, &hit, start, far, 3, PHYS_SweepFilter, &record)) {
            result->normal = hit.normal;
            result->distance = PHYS_Dot(PHYS_Sub(end, hit.point), hit.normal);
            return true;
        }
    }
    return false;
}

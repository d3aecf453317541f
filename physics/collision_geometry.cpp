/*
 * Places collision shapes in the world, keeps their broad-phase boxes in step, and reports what
 * sensors, the moving shapes without a body, touch. Setters of shape or placement store local
 * values, then either make a new box through PHYS_RegisterGeom or shift the present one through
 * PHYS_UpdateGeomTransform; both derive the world transform first. PHYS_UpdateMovingGeoms then
 * tests the sensors against meshes and overlapping geometries and calls the class handlers.
 * previousPosition ties the two halves together: a move leaves it behind, the step sweeps from it
 * and then brings it level. The remaining functions answer questions about a shape, such as its
 * area or nearest surface point.
 */
#include "physics/collision_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/matrix.h"
#include "physics/collider.h"
#include "physics/contact.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/shape_queries.h"
#include "physics/sweep_and_prune.h"
#include "physics/terrain_contacts.h"
#include "physics/triangle_tests.h"
#include "physics/vector_ops.h"

namespace {

// These size arrays on the stack, and contacts beyond them are dropped. The first is shared by all
// the meshes a sensor touches in a step, the second applies to one mesh and the third to one
// partner geometry.
constexpr int32_t kSensorMeshPoints = 32;
constexpr int32_t kSensorFaces = 128;
constexpr int32_t kSensorGeomPoints = 12;

float CapsuleVolume(float r, float length) {
    return r * r * (4.1887903f * r + 6.2831855f * length);
}

// A body's rotation acts on the local offset before its position is added: with a body at (10, 0,
// 0) turned so that x points along y, a local (1, 0, 0) lands at (10, 1, 0). Without a body the
// local values already are world values.
void WorldTransform(CollisionGeometry* g) {
    if (const RigidBody* body = g->body) {
        g->worldPosition = PHYS_Add(body->position, PHYS_Rotate(body->orientation, g->localPosition));
        MATH_QuaternionMultiply(&g->worldOrientation, body->orientation, g->localOrientation);
    } else {
        g->worldPosition = g->localPosition;
        g->worldOrientation = g->localOrientation;
    }
}

// Half the size of the geometry's broad-phase box, a unit of margin
// included; false for a plane (the whole space) and a geometry without a
// shape.
bool HalfExtent(const CollisionGeometry* g, Vector* e) {
    switch (g->type) {
        case kGeomBox: {
            Matrix r;
            r.FromQuaternion(g->worldOrientation);
            const float h[3] = {0.5f * g->shape.x, 0.5f * g->shape.y, 0.5f * g->shape.z};
            float out[3];
            // The rows of r are the box's axes in the world, so the reach along world axis j sums
            // each half side times that axis's share of j. Sides (2, 4, 6) turned a quarter about
            // z give 2, 1 and 3, then 3, 2 and 4 with the margin.
            for (int j = 0; j < 3; ++j)
                out[j] = fabsf(r.m[0][j]) * h[0] + fabsf(r.m[1][j]) * h[1] + fabsf(r.m[2][j]) * h[2] + 1.0f;
            *e = Vector(out[0], out[1], out[2]);
            return true;
        }
        case kGeomCapsule: {
            const Vector a = PHYS_Rotate(g->worldOrientation, Vector(0.0f, 0.0f, 1.0f));
            // The margin goes into both the half length and the radius, so it counts twice along
            // the capsule's axis: length 4 and radius 1 standing upright give 5 in z and 2 in x
            // and y.
            const float half = 0.5f * g->length + 1.0f, r = g->radius + 1.0f;
            *e = Vector(half * fabsf(a.x) + r, half * fabsf(a.y) + r, half * fabsf(a.z) + r);
            return true;
        }
        case kGeomSphere: {
            const float r = g->radius + 1.0f;
            *e = Vector(r, r, r);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// Meant for box geometries only: the result of HalfExtent is not checked, and shape is read as
// side lengths.
CollisionBox COLL_BoxRecord(const CollisionGeometry* g) {
    CollisionBox box;
    box.centre = g->worldPosition;
    box.rotation.FromQuaternion(g->worldOrientation);
    // The transpose of a pure rotation is its inverse, which takes world directions into box axes.
    MATH_TransposeMatrix(&box.inverseRotation, box.rotation);
    box.halfExtents = PHYS_Scale(g->shape, 0.5f);
    if (g->box) {
        box.queryMin = g->box->min;
        box.queryMax = g->box->max;
    } else {
        Vector e;
        HalfExtent(g, &e);
        box.queryMin = PHYS_Sub(g->worldPosition, e);
        box.queryMax = PHYS_Add(g->worldPosition, e);
    }
    return box;
}

namespace {

void Draw(const PhysicsWorld* world, const ContactPoint* points, int32_t count) {
    if (!world->drawContacts) return;
    for (int32_t i = 0; i < count; ++i) COLL_DebugDrawContact(points[i].position, points[i].normal, true);
}

// Where a sphere swept from previous along motion first touches, at
// fraction t with the surface normal m.
ContactPoint SweptPoint(const CollisionGeometry* g, const Vector& motion, float t, const Vector& m) {
    ContactPoint p{};
    // The sphere's centre at fraction t, moved back by the radius against the normal, is the
    // touching point. From x = 0 with motion 10, t = 0.4, radius 1 and normal (-1, 0, 0) the
    // centre is at 4 and the point at 5.
    p.position = PHYS_Sub(PHYS_Add(g->previousPosition, PHYS_Scale(motion, t)), PHYS_Scale(m, g->radius));
    p.normal = m;
    p.depth = 0.0f;
    p.face = -1;
    return p;
}

// A sensor against the collision-mesh lists: a sphere touching a face where
// it was, or sweeping into it on the way to where it is; a box where it is.
// The filter of the pair (0, class) is asked for spheres only.
void SensorMeshPass(PhysicsWorld* world, CollisionGeometry* g) {
    // Row 0 stands for the static world, so the meshes take the first place of the pair and the
    // sensor the second. Without a handler nobody would hear of the contacts, and the search is
    // skipped.
    const PhysicsPairEntry& entry = world->pairTable[0][g->geomClass];
    if (!entry.handler) return;
    ContactPoint points[kSensorMeshPoints];
    int32_t n = 0;
    const Vector motion = PHYS_Sub(g->worldPosition, g->previousPosition);
    const CollisionBox box = g->type == kGeomBox ? COLL_BoxRecord(g) : CollisionBox{};
    const float reach = g->radius + 1.0f;
    // The search box covers both ends of the motion, so faces that lie only along the way are
    // gathered too.
    const Vector searchMin = PHYS_Sub(PHYS_Min(g->previousPosition, g->worldPosition), Vector(reach, reach, reach));
    const Vector searchMax = PHYS_Add(PHYS_Max(g->previousPosition, g->worldPosition), Vector(reach, reach, reach));
    for (int32_t l = 0; l < world->limits.meshLists; ++l) {
        const MeshList& list = world->meshLists[l];
        for (int32_t m = 0; m < list.count && n < kSensorMeshPoints; ++m) {
            const CollisionMesh* mesh = list.meshes[m];
            const int32_t first = n;
            if (g->type == kGeomSphere) {
                if (entry.filter && !entry.filter(mesh, nullptr, g)) continue;
                uint16_t faces[kSensorFaces];
                const int32_t found = COLL_GatherMeshFaces(mesh, faces, kSensorFaces, searchMin, searchMax, 255);
                for (int32_t f = 0; f < found && n < kSensorMeshPoints; ++f) {
                    Vector corners[3];
                    uint8_t faceFlags;
                    COLL_GetMeshFace(mesh, faces[f], corners, &faceFlags);
                    // The slot is cleared for each face because n moves on only after a hit; a
                    // face that misses leaves its slot to the next one.
                    points[n] = ContactPoint{};
                    // The overlap at the old place is tried first, and only a sphere clear of the
                    // face there is swept along the motion.
                    if (!COLL_SphereTriangle(&points[n], g->previousPosition, g->radius, corners, faceFlags)) {
                        float t = 1.0f;
                        Vector normal;
                        if (COLL_SweepSphereTriangle(&t, &normal, g->previousPosition, motion, g->radius, corners) != 1)
                            continue;
                        points[n] = SweptPoint(g, motion, t, normal);
                    }
                    // Set after both ways of finding a point, since SweptPoint leaves the face at
                    // -1.
                    points[n++].face = int16_t(faces[f]);
                }
            } else if (g->type == kGeomBox) {
                n += COLL_BoxMesh(points + n, kSensorMeshPoints - n, box, mesh, 255);
            }
            // Only the points this mesh added, from first on, get its list and pointer; earlier
            // ones belong to other meshes.
            for (int32_t i = first; i < n; ++i) {
                points[i].meshList = l;
                points[i].mesh = mesh;
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        points[i].firstBody = points[i].secondBody = nullptr;
        points[i].firstGeometry = nullptr;
        points[i].secondGeometry = g;
    }
    if (n == 0) return;
    // One call carries the points of all meshes together, so a handler must look at each point's
    // mesh rather than take the first one's for the rest.
    entry.handler(points, n);
    Draw(world, points, n);
}

// A sensor against the geometries its box overlaps: a sphere is tested where
// it was, and, touching nothing there, swept to where it is against boxes
// and spheres.
void SensorGeomPass(PhysicsWorld* world, CollisionGeometry* g) {
    // The candidate partners come from the broad-phase box, so a sensor without one touches no
    // geometries.
    if (!g->box) return;
    const Vector motion = PHYS_Sub(g->worldPosition, g->previousPosition);
    for (const SapPair* pair = g->box->pairs; pair; pair = pair->next) {
        // PHYS_RegisterGeom stores the owning geometry in userData, which makes this cast valid.
        CollisionGeometry* partner = static_cast<CollisionGeometry*>(pair->other->userData);
        const PhysicsPairEntry& entry = world->pairTable[g->geomClass][partner->geomClass];
        if ((entry.filter && !entry.filter(nullptr, g, partner)) || !entry.handler) continue;
        ContactPoint points[kSensorGeomPoints];
        int32_t n;
        if (g->type == kGeomSphere) {
            const Vector now = g->worldPosition;
            // COLL_Collide is handed the geometry itself, so the sphere is put back at its old
            // place for the call. The present position must be restored at once, as the sweep's
            // result and later partners rely on it.
            g->worldPosition = g->previousPosition;
            n = COLL_Collide(points, kSensorGeomPoints, g, partner);
            g->worldPosition = now;
        } else {
            n = COLL_Collide(points, kSensorGeomPoints, g, partner);
        }
        if (n == 0 && g->type == kGeomSphere) {
            float t = 1.0f;
            Vector normal;
            int32_t hit = 0;
            if (partner->type == kGeomBox)
                hit = COLL_SweepSphereBox(&t, &normal, g->previousPosition, motion, g->radius, COLL_BoxRecord(partner));
            else if (partner->type == kGeomSphere)
                hit = COLL_SweepSphereSphere(&t, &normal, g->previousPosition, motion, g->radius,
                                             partner->worldPosition, partner->radius);
            // Partners of other types leave hit at 0, so a sphere finds them only by the overlap
            // test at its old place.
            if (hit != 1) continue;
            points[0] = SweptPoint(g, motion, t, normal);
            n = 1;
        }
        if (n == 0) continue;
        for (int32_t i = 0; i < n; ++i) {
            ContactPoint& p = points[i];
            // The remaining fields are filled in for overlap and sweep alike. The sensor is always
            // first here, the reverse of the mesh pass, and meshList -1 with a null mesh marks a
            // contact between two geometries.
            p.firstBody = nullptr;
            p.secondBody = partner->body;
            p.firstGeometry = g;
            p.secondGeometry = partner;
            p.relativeVelocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            p.bounce = 0.0f;
            p.frictionLoad = 0.0f;
            p.meshList = -1;
            p.mesh = nullptr;
        }
        // Called once for each touching partner, unlike the single call of the mesh pass.
        entry.handler(points, n);
        Draw(world, points, n);
    }
}

}  // namespace

// The box pointer is cleared without telling the broad phase, so the geometry must not own a box
// at this point. The pool's links, index and broadPhase are left as they are, and length, shape
// and volume wait for a shape setter.
void PHYS_InitGeom(CollisionGeometry* g) {
    g->localPosition = g->worldPosition = g->previousPosition = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    g->localOrientation = g->worldOrientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    g->body = nullptr;
    g->nextInBody = nullptr;
    g->userData = nullptr;
    g->releaseCallback = nullptr;
    g->box = nullptr;
    g->type = kGeomNone;
    g->bounce = 0.0f;
    g->surface = 8;
    g->friction = 1.0f;
    g->radius = 0.0f;
    g->geomClass = 1;
    g->flags = kGeomDefaultFlags;
}

void PHYS_SetGeomBox(CollisionGeometry* g, const Vector& sides) {
    g->type = kGeomBox;
    g->shape = sides;
    // PHYS_NeedsSweep measures motion against this radius, so the thinnest side decides when a box
    // is fast: sides (2, 4, 6) give 1.
    g->radius = 0.5f * std::min(sides.x, std::min(sides.y, sides.z));
    g->volume = sides.x * sides.y * sides.z;
    PHYS_RegisterGeom(g);
}

void PHYS_SetGeomSphere(CollisionGeometry* g, float radius) {
    g->type = kGeomSphere;
    g->radius = radius;
    g->volume = 4.1887903f * radius * radius * radius;
    PHYS_RegisterGeom(g);
}

void PHYS_SetGeomCapsule(CollisionGeometry* g, float radius, float length) {
    g->type = kGeomCapsule;
    g->radius = radius;
    g->length = length;
    g->volume = CapsuleVolume(radius, length);
    PHYS_RegisterGeom(g);
}

// Only the radius and volume change here; type and previousPosition stay, so a sensor keeps the
// start of its pending sweep, which PHYS_SetGeomCapsule would reset.
void PHYS_SetGeomCapsuleRadius(CollisionGeometry* g, float radius) {
    g->radius = radius;
    g->volume = CapsuleVolume(radius, g->length);
    PHYS_UpdateGeomTransform(g);
}

void PHYS_SetGeomCapsuleLength(CollisionGeometry* g, float length) {
    g->length = length;
    g->volume = CapsuleVolume(g->radius, length);
    PHYS_UpdateGeomTransform(g);
}

void PHYS_AttachGeom(RigidBody* body, CollisionGeometry* g) {
    // Detaching comes first because nextInBody, the link in the old body's list, is overwritten
    // below.
    if (g->body) PHYS_DetachGeom(g->body, g);
    if (body) {
        g->nextInBody = body->geometries;
        body->geometries = g;
        if (g->geomClass == 0) g->geomClass = 1;
    }
    g->flags &= uint8_t(~kGeomMoving);
    g->body = body;
    // Must come last: registration reads the body and flags set above to place the geometry and to
    // choose whether its box is static. A null body leaves it as static level geometry.
    PHYS_RegisterGeom(g);
}

void PHYS_SetGeomFlags(CollisionGeometry* g, uint8_t flags) {
    g->flags = g->body ? uint8_t(flags & ~kGeomMoving) : flags;
    // A box already in the broad phase got its static mark when it was added, so a geometry that
    // becomes a sensor has it removed here.
    if ((g->flags & kGeomMoving) && g->box) g->box->flags &= ~kSapStatic;
}

void PHYS_SetGeomClass(CollisionGeometry* g, uint8_t geomClass) {
    // Every pass indexes the pair table by the class without looking again.
    if (!PHYS_IsClass(geomClass)) return;
    g->geomClass = g->body && geomClass == 0 ? 1 : geomClass;
}

void PHYS_SetGeomPosition(CollisionGeometry* g, const Vector& position) {
    if (!position.IsFinite()) return;
    g->localPosition = position;
    // For a free geometry this makes the motion zero. It comes before the transform update, so
    // that a moving sphere's box does not stretch back to the old place.
    g->previousPosition = position;
    PHYS_UpdateGeomTransform(g);
}

// previousPosition is left alone, so several moves between two steps become one straight sweep:
// going from 0 to 5 and then to 10 is swept from 0 to 10.
void PHYS_MoveGeom(CollisionGeometry* g, const Vector& position) {
    if (g->body || !position.IsFinite()) return;
    g->localPosition = position;
    PHYS_UpdateGeomTransform(g);
}

// The value is stored as given, without normalizing. It should be a unit quaternion, because
// COLL_GeomSurfacePoint uses the conjugate as the inverse.
void PHYS_SetGeomLocalQuaternion(CollisionGeometry* g, const Quaternion& orientation) {
    if (!orientation.IsFinite()) return;
    g->localOrientation = orientation;
    PHYS_UpdateGeomTransform(g);
}

uint8_t PHYS_GetGeomType(const CollisionGeometry* g) {
    return g->type;
}

uint8_t PHYS_GetGeomFlags(const CollisionGeometry* g) {
    return g->flags;
}

RigidBody* PHYS_GetGeomBody(const CollisionGeometry* g) {
    return g->body;
}

uint8_t PHYS_GetGeomClass(const CollisionGeometry* g) {
    return g->geomClass;
}

float PHYS_GetGeomRadius(const CollisionGeometry* g) {
    return g->radius;
}

float PHYS_GetGeomCapsuleLength(const CollisionGeometry* g) {
    return g->length;
}

Vector PHYS_GetGeomLocalPosition(const CollisionGeometry* g) {
    return g->localPosition;
}

Vector PHYS_GetGeomPosition(const CollisionGeometry* g) {
    return g->worldPosition;
}

Quaternion PHYS_GetGeomQuaternion(const CollisionGeometry* g) {
    return g->worldOrientation;
}

void PHYS_SetGeomData(CollisionGeometry* g, void* data) {
    g->userData = data;
}

void* PHYS_GetGeomData(const CollisionGeometry* g) {
    return g->userData;
}

void PHYS_SetGeomFriction(CollisionGeometry* g, float friction) {
    g->friction = friction;
}

float PHYS_GetGeomFriction(const CollisionGeometry* g) {
    return g->friction;
}

void PHYS_SetGeomBounce(CollisionGeometry* g, float bounce) {
    g->bounce = bounce;
}

float PHYS_GetGeomBounce(const CollisionGeometry* g) {
    return g->bounce;
}

void PHYS_SetGeomSurface(CollisionGeometry* g, int32_t surface) {
    g->surface = surface;
}

int32_t PHYS_GetGeomSurface(const CollisionGeometry* g) {
    return g->surface;
}

float PHYS_GetGeomHalfHeight(const CollisionGeometry* g) {
    return g->type == kGeomCapsule ? g->radius + g->length * 0.5f : g->radius;
}

float PHYS_GetGeomBoundingSize(const CollisionGeometry* g) {
    switch (g->type) {
        case kGeomBox:
            return g->shape.Length();
        case kGeomCapsule:
        case kGeomPlane:
        case kGeomSphere:
            return g->radius;
        default:
            return 0.0f;
    }
}

float PHYS_GetGeomSurfaceArea(const CollisionGeometry* g) {
    const Vector& s = g->shape;
    const float r = g->radius;
    switch (g->type) {
        case kGeomBox:
            return 2.0f * (s.x * s.y + s.y * s.z + s.z * s.x);
        case kGeomCapsule:
            // The two half spheres and the cylinder's side in one product, 4πr² + 2πrL: radius 1
            // and length 2 give about 25.1.
            return 6.2831855f * r * (2.0f * r + g->length);
        case kGeomPlane:
            return FLT_MAX;
        case kGeomSphere:
            return 12.566371f * r * r;
        default:
            return 0.0f;
    }
}

// The results are preset to the answer for an inside point, so the branches below write only what
// differs.
void COLL_GeomSurfacePoint(const CollisionGeometry* g, Vector* point, Vector* normal, const Vector& q) {
    *point = q;
    *normal = Vector(1.0f, 0.0f, 0.0f);
    Vector centre = g->worldPosition;
    switch (g->type) {
        case kGeomBox: {
            // In box axes the nearest point is found by clamping each coordinate on its own.
            const Vector local = PHYS_Rotate(PHYS_Conjugate(g->worldOrientation), PHYS_Sub(q, g->worldPosition));
            const float at[3] = {local.x, local.y, local.z};
            const float h[3] = {0.5f * g->shape.x, 0.5f * g->shape.y, 0.5f * g->shape.z};
            float clamped[3], outward[3];
            bool outside = false;
            for (int k = 0; k < 3; ++k) {
                clamped[k] = std::clamp(at[k], -h[k], h[k]);
                // Beyond an edge or corner several entries are set and the normal points
                // diagonally. For sides of 2 and a local point (3, 0.5, 2) the surface point is
                // (1, 0.5, 1) and the normal about (0.71, 0, 0.71). A point exactly on a face
                // counts as inside.
                outward[k] = at[k] > h[k] ? 1.0f : at[k] < -h[k] ? -1.0f : 0.0f;
                outside = outside || outward[k] != 0.0f;
            }
            if (!outside) return;
            const Vector side(clamped[0], clamped[1], clamped[2]);
            *point = PHYS_Add(g->worldPosition, PHYS_Rotate(g->worldOrientation, side));
            Vector n(outward[0], outward[1], outward[2]);
            n.Normalize();
            *normal = PHYS_Rotate(g->worldOrientation, n);
            return;
        }
        case kGeomCapsule: {
            const Vector half =
                PHYS_Scale(PHYS_Rotate(g->worldOrientation, Vector(0.0f, 0.0f, 1.0f)), 0.5f * g->length);
            const Vector a = PHYS_Sub(g->worldPosition, half), b = PHYS_Add(g->worldPosition, half);
            const Vector ab = PHYS_Sub(b, a);
            const float span = MATH_DotProduct(ab, ab);
            // t picks the point of the axis segment nearest to q, clamped to its ends; a capsule
            // of length 0 would divide by zero and takes t = 0 instead.
            const float t = span > 0.0f ? std::clamp(MATH_DotProduct(PHYS_Sub(q, a), ab) / span, 0.0f, 1.0f) : 0.0f;
            centre = PHYS_Add(a, PHYS_Scale(ab, t));
            // With centre moved to that axis point, the rest is the sphere's case.
            [[fallthrough]];
        }
        case kGeomSphere: {
            const Vector away = PHYS_Sub(q, centre);
            const float distance = away.Length();
            // A distance of 0 never reaches the division, as long as the radius is not negative.
            if (distance > g->radius) {
                *normal = PHYS_Scale(away, 1.0f / distance);
                *point = PHYS_Add(centre, PHYS_Scale(*normal, g->radius));
            }
            return;
        }
        case kGeomPlane: {
            const Vector n(g->shape.x, g->shape.y, g->shape.z);
            const float above = MATH_DotProduct(n, q) - g->shape.w;
            if (above < 0.0f) *point = PHYS_Sub(q, PHYS_Scale(n, above));
            *normal = g->shape;
            return;
        }
        default:
            return;
    }
}

// A geometry that hits neither meshes nor geometries is never swept, even with kGeomAlwaysSweep,
// because that test comes first.
bool PHYS_NeedsSweep(const CollisionGeometry* g, const Vector& bodyPosition, const Quaternion& bodyOrientation) {
    if (!(g->flags & (kGeomHitsMeshes | kGeomHitsGeoms))) return false;
    if (!(g->flags & (kGeomSweepMeshes | kGeomSweepGeoms | kGeomAlwaysSweep))) return false;
    if (g->flags & kGeomAlwaysSweep) return true;
    const Vector predicted = PHYS_Add(bodyPosition, PHYS_Rotate(bodyOrientation, g->localPosition));
    // The factor 1.5 starts sweeping before the motion equals the radius: with radius 10, a move
    // of 7 gives 10.5 and sweeps, while 6 gives 9 and does not. Turning about the geometry's own
    // centre adds nothing; turning an offset one about the body does.
    return PHYS_Scale(PHYS_Sub(predicted, g->worldPosition), 1.5f).Length() > g->radius;
}

// The old box goes first, so a geometry never holds two. One without a shape still gets its world
// transform, but returns with no box.
void PHYS_RegisterGeom(CollisionGeometry* g) {
    if (g->box) {
        g->broadPhase->RemoveBox(g->box);
        g->box = nullptr;
    }
    WorldTransform(g);
    g->previousPosition = g->worldPosition;
    Vector min, max, e;
    if (g->type == kGeomPlane) {
        min = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        max = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
    } else if (HalfExtent(g, &e)) {
        min = PHYS_Sub(g->worldPosition, e);
        max = PHYS_Add(g->worldPosition, e);
    } else {
        return;
    }
    const uint32_t flags = !g->body && !(g->flags & kGeomMoving) ? kSapStatic : 0;
    g->box = g->broadPhase->AddBox(min, max, flags);
    // The way back from a box to its geometry, which SensorGeomPass follows; AddBox can answer
    // null.
    if (g->box) g->box->userData = g;
}

void PHYS_UpdateGeomTransform(CollisionGeometry* g) {
    WorldTransform(g);
    Vector e;
    // A plane stops here and keeps its box, which already spans all space.
    if (!g->box || !HalfExtent(g, &e)) return;
    Vector from = g->worldPosition, to = g->worldPosition;
    // Spheres are the only sensors that get swept, so only their box covers the whole path. Radius
    // 1 moving from x = 0 to 10 gives -2 to 12, which lets the broad phase pair it with things in
    // between.
    if (g->type == kGeomSphere && (g->flags & kGeomMoving)) {
        from = PHYS_Min(g->previousPosition, g->worldPosition);
        to = PHYS_Max(g->previousPosition, g->worldPosition);
    }
    g->broadPhase->MoveBox(g->box, PHYS_Sub(from, e), PHYS_Add(to, e));
}

void PHYS_UpdateMovingGeoms(PhysicsWorld* world) {
    for (CollisionGeometry* g = world->geoms; g; g = g->next) {
        if (g->body || !(g->flags & kGeomMoving)) continue;
        if (g->flags & kGeomHitsMeshes) SensorMeshPass(world, g);
        if (g->flags & kGeomHitsGeoms) SensorGeomPass(world, g);
        // Both passes sweep from the old position, so it is brought level only after them; doing
        // it sooner would make the motion zero.
        g->previousPosition = g->worldPosition;
        // With the two positions equal, this shrinks the stretched box back around the sphere's
        // present place.
        if (g->type == kGeomSphere) PHYS_UpdateGeomTransform(g);
    }
}

#pragma once
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct CollisionFace;
struct CollisionGeometry;
struct CollisionMesh;
struct PhysicsWorld;

// Queries put to the physics world between steps, and the short sweep the
// integrator uses to stop fast bodies.

// The result of the segment queries; each fills only the fields of its
// kind, the caller clears the rest.
struct RayHit {
    Vector point;
    Vector normal;  // a plane's with its offset in w
    int32_t meshList;
    const CollisionMesh* mesh;
    const CollisionFace* face;
    CollisionGeometry* geometry;
};

// What a sweep met: the surface normal and how far the geometry's predicted
// place lies in front of the surface along it.
struct SweepResult {
    Vector normal;
    float distance;
};

using RayGeomFilter = int32_t (*)(CollisionGeometry* geometry, void* data);
using RayMeshFilter = int32_t (*)(const CollisionMesh* mesh, void* user);

// The nearest geometry hit along the segment, walking the broad phase on the
// axes chosen (1 x, 2 y, 4 z). Geometries without kGeomHitByRays, of
// inactive bodies or refused by the filter (null allows all) are passed; so
// is a shape the segment starts inside.
bool PHYS_RayQuery(PhysicsWorld* world, RayHit* hit, const Vector& start, const Vector& end, uint32_t axes,
                   RayGeomFilter filter, void* filterData);
// The nearest hit on the collision-mesh lists; mode is the face mask.
bool PHYS_RayQueryMeshes(PhysicsWorld* world, RayHit* hit, const Vector& start, const Vector& end, RayMeshFilter filter,
                         void* user, uint32_t mode);
// Whether the segment hits the world's collision-mesh lists (the filter,
// null for none, and the face mask choose what counts); the hit record
// holds the nearest hit.
bool PHYS_SegmentHitsWorld(PhysicsWorld* world, RayHit* hit, const Vector& from, const Vector& to, RayMeshFilter filter,
                           void* filterValue, uint32_t mask);
// The lowest height any mesh of the collision-mesh lists reaches, from the
// meshes' boxes: nothing the lists hold lies below it. False when the lists
// are empty.
bool PHYS_GetLowestMeshHeight(const PhysicsWorld* world, float* height);
// The geometries whose broad-phase boxes overlap [min, max], at most
// capacity.
int32_t PHYS_QueryBox(PhysicsWorld* world, const Vector& min, const Vector& max, CollisionGeometry** out,
                      int32_t capacity);
// Sweeps the geometry from where it is to where the body's predicted
// placement puts it, the move lengthened by margin; true on a hit. Against
// the meshes the nearest hit of all lists answers.
bool PHYS_SweepGeom(PhysicsWorld* world, SweepResult* result, CollisionGeometry* geometry, const Vector& position,
                    const Quaternion& orientation, float margin);

#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionGeometry;
struct ContactPoint;
struct PhysicsWorld;

// Narrow-phase dispatch between pairs of geometries and the step's
// geometry-pair pass.

// Fills the table of pair tests by geometry types; the first world
// construction calls it.
void COLL_InitColliders();
// The contact points of two geometries (at most 4), normals from a toward b.
int32_t COLL_Collide(ContactPoint* points, int32_t maximum, CollisionGeometry* a, CollisionGeometry* b);
// The step's pass over the broad phase's pairs of geometries.
void COLL_CollideGeomPairs(PhysicsWorld* world);
// The points of one geometry against the geometries overlapping it, for
// callers outside the step; no contact is made.
int32_t COLL_GatherGeomContacts(ContactPoint* points, int32_t maximum, PhysicsWorld* world,
                                CollisionGeometry* geometry);
// Draws a contact point through the debug line hook.
void COLL_DebugDrawContact(const Vector& point, const Vector& normal, bool accepted);

#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionGeometry;
struct ContactPoint;
struct PhysicsWorld;
struct RigidBody;

// Narrow-phase dispatch between pairs of geometries and the step's
// geometry-pair pass.

// Fills the table of pair tests by geometry types; the first world
// construction calls it.
void COLL_InitColliders();
// The contact points of two geometries (at most 4), normals from a toward b.
int32_t COLL_Collide(ContactPoint* points, int32_t maximum, CollisionGeometry* a, CollisionGeometry* b);
// The step's pass over the broad phase's pairs of geometries: every awake
// body's geometries against those they overlap, each pair once, waking the
// sleepers they touch (those of no higher dominance) and the sleepers joined
// to them; accepted pairs become contacts, the immovable or dominant side
// first.
void COLL_CollideGeomPairs(PhysicsWorld* world);
// The points of one geometry against the geometries overlapping it, for
// callers outside the step; no contact is made.
int32_t COLL_GatherGeomContacts(ContactPoint* points, int32_t maximum, PhysicsWorld* world,
                                CollisionGeometry* geometry);
// Whether a joint without its collision bit joins the two bodies; with b
// null, whether a is held to the world by one (a null a counts as held).
bool PHYS_AreBodiesJointed(const RigidBody* a, const RigidBody* b);
// Draws a contact point through the debug line hook.
void COLL_DebugDrawContact(const Vector& point, const Vector& normal, bool accepted);
// The debug line hook, colour channels in 0..1; it draws nothing.
void COLL_DebugLine(const Vector& from, const Vector& to, const Vector& colour);

#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionGeometry;
struct ContactPoint;
struct PhysicsWorld;

// The contact cache carries one step's contact impulses over to the next,
// per geometry pair, to warm-start the solver. Row g of the slots belongs to
// the geometry of pool index g; a slot is live while its stamp equals the
// world's cache stamp.
struct CacheEntry {
    Vector position;  // depth in w
    Vector impulse;
    CollisionGeometry* owner;  // the point's second geometry
    uint8_t used;
    CacheEntry* next;
};

struct CacheSlot {
    CollisionGeometry* partner;  // null for the collision-mesh lists
    CacheEntry* entries;
    uint32_t stamp;
};

// The stage after the solver: remembers this step's impulses.
void PHYS_UpdateContactCache(PhysicsWorld* world);
// Gives the points of one pair the impulses remembered for them.
void PHYS_LookupContactCache(PhysicsWorld* world, ContactPoint* points, int32_t count);

#include "physics/collider.h"

// The pair tests come later: no pair of geometries touches yet, so the
// step's pass makes no contact.

void COLL_InitColliders() {
}

int32_t COLL_Collide(ContactPoint*, int32_t, CollisionGeometry*, CollisionGeometry*) {
    return 0;
}

void COLL_CollideGeomPairs(PhysicsWorld*) {
}

int32_t COLL_GatherGeomContacts(ContactPoint*, int32_t, PhysicsWorld*, CollisionGeometry*) {
    return 0;
}

// The debug line hook draws nothing.
void COLL_DebugDrawContact(const Vector&, const Vector&, bool) {
}

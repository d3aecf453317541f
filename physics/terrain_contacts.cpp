#include "physics/terrain_contacts.h"

#include "physics/contact.h"

// The mesh tests come later: until then no shape touches a collision mesh.

int32_t COLL_GatherMeshFaces(const CollisionMesh*, uint16_t*, int32_t, const Vector&, const Vector&, uint32_t) {
    return 0;
}

void COLL_GetMeshFace(const CollisionMesh*, int32_t, Vector* corners, uint8_t* faceFlags) {
    for (int i = 0; i < 3; ++i) corners[i] = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    *faceFlags = 0;
}

int32_t COLL_SphereTriangle(ContactPoint*, const Vector&, float, const Vector*, uint8_t) {
    return 0;
}

int32_t COLL_BoxMesh(ContactPoint*, int32_t, const CollisionBox&, const CollisionMesh*, uint32_t) {
    return 0;
}

int32_t COLL_GatherMeshContacts(ContactPoint*, int32_t, PhysicsWorld*, CollisionGeometry*) {
    return 0;
}

void COLL_TerrainContacts(PhysicsWorld*) {
}

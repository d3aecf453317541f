#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionBox;
struct CollisionGeometry;
struct CollisionMesh;
struct ContactPoint;
struct PhysicsWorld;

// Shapes against the collision meshes of the level, and the step's pass of
// bodies against them.

// The faces of the mesh inside the world box [min, max] sharing a bit with
// the mask, at most capacity of them.
int32_t COLL_GatherMeshFaces(const CollisionMesh* mesh, uint16_t* faces, int32_t capacity, const Vector& min,
                             const Vector& max, uint32_t mask);
// A face's corners in world coordinates and its face flags.
void COLL_GetMeshFace(const CollisionMesh* mesh, int32_t face, Vector* corners, uint8_t* faceFlags);
// A sphere against one face: 0 or 1 point, its normal from the face.
int32_t COLL_SphereTriangle(ContactPoint* point, const Vector& centre, float radius, const Vector* corners,
                            uint8_t faceFlags);
// A box against the faces of a mesh inside its query box.
int32_t COLL_BoxMesh(ContactPoint* points, int32_t maximum, const CollisionBox& box, const CollisionMesh* mesh,
                     uint32_t mask);
// The points of one geometry against every mesh of the world's lists.
int32_t COLL_GatherMeshContacts(ContactPoint* points, int32_t maximum, PhysicsWorld* world,
                                CollisionGeometry* geometry);
// The step's pass of bodies against the meshes.
void COLL_TerrainContacts(PhysicsWorld* world);

#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionBox;
struct CollisionGeometry;
struct CollisionMesh;
struct ContactPoint;
struct PhysicsWorld;

// Shapes against the collision meshes of the level, and the step's pass of
// bodies against them. Mesh points have no first body or geometry, the
// face's index, and normals from the mesh toward the shape.

// The faces of the mesh inside the world box [min, max] sharing a bit with
// the mask and taking part in collision, at most capacity of them; warns
// when faces were left.
int32_t COLL_GatherMeshFaces(const CollisionMesh* mesh, uint16_t* faces, int32_t capacity, const Vector& min,
                             const Vector& max, uint32_t mask);
// A face's corners in world coordinates and its face flags.
void COLL_GetMeshFace(const CollisionMesh* mesh, int32_t face, Vector* corners, uint8_t* faceFlags);

// Per-shape tests against one mesh, points in world coordinates with their
// face index.
int32_t COLL_SphereMesh(ContactPoint* points, int32_t maximum, const Vector& centre, float radius,
                        const CollisionMesh* mesh, uint32_t mask);
int32_t COLL_CapsuleMesh(ContactPoint* points, int32_t maximum, const CollisionMesh* mesh, const Vector& a,
                         const Vector& b, float radius, const Vector& queryMin, const Vector& queryMax, uint32_t mask);
int32_t COLL_BoxMesh(ContactPoint* points, int32_t maximum, const CollisionBox& box, const CollisionMesh* mesh,
                     uint32_t mask);
// The points of one geometry against every mesh of the world's lists that
// the pair filter of (0, its class) lets through.
int32_t COLL_GatherMeshContacts(ContactPoint* points, int32_t maximum, PhysicsWorld* world,
                                CollisionGeometry* geometry);
// The step's pass of bodies against the meshes: per body at most 32 points,
// grouped by normal, at most 5 a group, a contact per group.
void COLL_TerrainContacts(PhysicsWorld* world);

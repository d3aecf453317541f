#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionFace;
struct CollisionMesh;

// Segments against whole collision meshes, through their bounding trees.
// Faces count when their mask shares a bit with the query's and they are
// not marked as taking no part in collision.

// Whether the segment start + s·d, s in [0, 1], with the bounds
// {segMin, segMax}, may touch the box {min, max}.
bool COLL_SegmentAabbOverlap(const Vector& start, const Vector& d, const Vector& segMin, const Vector& segMax,
                             const Vector& min, const Vector& max);
// The nearest face the segment hits from its front (of faces hit at the same
// fraction, the one tested later), with the hit point (world) and normal;
// null when none.
const CollisionFace* COLL_RayMeshNearest(const CollisionMesh* mesh, Vector* point, Vector* normal, const Vector& start,
                                         const Vector& end, uint32_t mask);

struct MeshRayRecord {
    const CollisionFace* face;
    float fraction;
};
// Every face the segment crosses from its front, in tree order, at most
// capacity of them.
int32_t COLL_RayMeshAll(const CollisionMesh* mesh, MeshRayRecord* out, int32_t capacity, const Vector& start,
                        const Vector& end, uint32_t mask);

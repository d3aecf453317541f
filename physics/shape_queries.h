#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

// Queries on single shapes: a segment o + t·d (or a sphere moving so)
// against one shape. They share one convention: *t holds the largest
// fraction still of interest and takes a hit's fraction; the normal points
// out of the shape toward the start; the answer is 0 no hit (t and normal
// untouched), 1 hit, 2 the start already lies inside the shape.

// An oriented box; the query box serves the mesh tests.
struct CollisionBox {
    Vector centre;
    Matrix rotation;  // rows: the box's axes in world space
    Matrix inverseRotation;
    Vector halfExtents;
    Vector queryMin, queryMax;
};

constexpr float kCollEpsilon = 1.1920929e-7f;

// A start inside answers 2 and leaves t alone.
int32_t COLL_RaySphere(float* t, Vector* normal, const Vector& o, const Vector& d, const Vector& centre, float radius);
// A start inside answers 2 with t = 0.
int32_t COLL_RayAabb(float* t, Vector* normal, const Vector& o, const Vector& d, const Vector& min, const Vector& max);
int32_t COLL_RayBox(float* t, Vector* normal, const Vector& o, const Vector& d, const CollisionBox& box);
// The segment a–b swept by radius (also a sphere swept against a segment).
int32_t COLL_RayCapsule(float* t, Vector* normal, const Vector& o, const Vector& d, const Vector& a, const Vector& b,
                        float radius);
// Front side only; 0 or 1.
int32_t COLL_RayTriangle(float* t, Vector* normal, const Vector& o, const Vector& d, const Vector* corners);

int32_t COLL_SweepSphereSphere(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                               const Vector& otherCentre, float otherRadius);
int32_t COLL_SweepSphereAabb(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                             const Vector& min, const Vector& max);
int32_t COLL_SweepSphereBox(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                            const CollisionBox& box);
int32_t COLL_SweepSphereTriangle(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                                 const Vector* corners);

// Answer the squared distance from q to the nearest point.
float COLL_ClosestPointAabb(const Vector& q, const Vector& min, const Vector& max, Vector* point);
// A point strictly inside answers itself with the normal (1, 0, 0).
float COLL_ClosestPointBox(const Vector& q, const CollisionBox& box, Vector* point, Vector* normal);
// Bounds included.
bool COLL_PointInBox(const Vector& q, const CollisionBox& box);

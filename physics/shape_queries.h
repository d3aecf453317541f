#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "physics/vector_ops.h"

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
// COLL_RayTriangle's test with the corners by value and the normal left
// unnormalised ((v1 − v0) × (v2 − v0)): the mesh walks try many faces and
// want the unit normal of the nearest alone. Inline, so that corners just
// read stay in registers.
[[gnu::always_inline]] inline bool COLL_RayTriangleFraction(float* t, Vector* rawNormal, const Vector& o,
                                                            const Vector& d, const Vector& v0, const Vector& v1,
                                                            const Vector& v2) {
    const Vector e1 = PHYS_Sub(v1, v0), e2 = PHYS_Sub(v2, v0);
    const Vector n = PHYS_Cross(e1, e2);
    const float denom = -PHYS_Dot(d, n);
    if (!(denom > 1.1920929e-5f)) return false;
    const Vector ov = PHYS_Sub(o, v0);
    const float w = PHYS_Dot(ov, n);
    if (!(w >= 0.0f && w <= denom * *t)) return false;
    const Vector e = PHYS_Cross(ov, d);
    const float u = PHYS_Dot(e, e2), vv = -PHYS_Dot(e, e1);
    const float slack = -1.1920929e-5f * denom;
    if (!(u >= slack && vv >= slack && u + vv <= 1.0000119f * denom)) return false;
    *t = w / denom;
    *rawNormal = n;
    return true;
}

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

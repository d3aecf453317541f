#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

// Queries on single shapes: a sphere moving from centre along motion
// against another shape. They share one convention: *t holds the largest
// fraction still of interest and takes a hit's fraction; the normal points
// out of the shape toward the start; the answer is 0 no hit, 1 hit, 2 the
// start already touches the shape.

// An oriented box; the query box serves the mesh tests.
struct CollisionBox {
    Vector centre;
    Matrix rotation;
    Matrix inverseRotation;
    Vector halfExtents;
    Vector queryMin, queryMax;
};

int32_t COLL_SweepSphereSphere(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                               const Vector& otherCentre, float otherRadius);
int32_t COLL_SweepSphereBox(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                            const CollisionBox& box);
int32_t COLL_SweepSphereTriangle(float* t, Vector* normal, const Vector& centre, const Vector& motion, float radius,
                                 const Vector* corners);

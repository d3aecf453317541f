#pragma once
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"

// The narrow-phase tests between two shapes given by their parameters, and
// the geometric helpers they share with the box-box and mesh tests. Every
// test writes its points into the caller's array (room for 4 is always
// enough) and answers how many: 0 when the shapes are apart.

// One touching point: world position, unit normal from the first shape
// toward the second, signed depth along it (0 touching, negative
// penetrating).
struct ShapeContact {
    Vector position;
    Vector normal;
    float depth;
};

struct SphereShape {
    Vector centre;
    float radius;
};

// The segment a–b of the axis, swept by the radius.
struct CapsuleShape {
    Vector a, b;
    float radius;
};

struct BoxShape {
    Vector centre;
    Quaternion orientation;
    Vector half;  // half extents, all positive
};

// A plane is a Vector: unit normal in x, y, z pointing out of the solid side
// and the offset d in w (n·p = d on the plane).

int32_t COLL_SphereSphere(ShapeContact* out, const SphereShape& a, const SphereShape& b);
int32_t COLL_SpherePlane(ShapeContact* out, const SphereShape& sphere, const Vector& plane);
int32_t COLL_CapsuleSphere(ShapeContact* out, const CapsuleShape& capsule, const SphereShape& sphere);
int32_t COLL_CapsuleCapsule(ShapeContact* out, const CapsuleShape& a, const CapsuleShape& b);
// Up to 2 points, one per end.
int32_t COLL_CapsulePlane(ShapeContact* out, const CapsuleShape& capsule, const Vector& plane);
// The sphere first: a centre inside the box leaves through the nearest face.
int32_t COLL_BoxSphere(ShapeContact* out, const SphereShape& sphere, const BoxShape& box);
// Up to 4 points: the corners of the face deepest in the plane.
int32_t COLL_BoxPlane(ShapeContact* out, const BoxShape& box, const Vector& plane);
// Up to 2 points.
int32_t COLL_BoxCapsule(ShapeContact* out, const BoxShape& box, const CapsuleShape& capsule);
// Up to 4 points.
int32_t COLL_BoxBox(ShapeContact* out, const BoxShape& a, const BoxShape& b);

// Shared helpers.

// The point of the segment a–b nearest to p and its parameter; answers the
// squared distance. A segment of zero length answers a.
float COLL_SegmentClosestPoint(const Vector& p, const Vector& a, const Vector& b, Vector* point, float* t);
// The nearest points of the segments p1–q1 and p2–q2; answers their squared
// distance.
float COLL_SegmentsClosestPoints(const Vector& p1, const Vector& q1, const Vector& p2, const Vector& q2, Vector* c1,
                                 Vector* c2);
// The midpoint of the closest approach of two lines through c1 and c2 along
// the unit directions u1 and u2 (parallel lines: from c1's foot).
Vector COLL_LineApproach(const Vector& c1, const Vector& u1, const Vector& c2, const Vector& u2);
// Keeps the part of a polygon (3 or more corners), a segment (2) or a point
// (1) where normal·p − offset <= 0; answers the number of points written to
// out, which holds count + 1.
int32_t COLL_ClipToHalfSpace(const Vector* in, int32_t count, const Vector& normal, float offset, Vector* out);
// Two unit directions perpendicular to the unit n and to each other, t2 = n × t1.
void COLL_PlaneBasis(const Vector& n, Vector* t1, Vector* t2);

// Whether the point, turned into the box's frame, lies within all three half
// extents (the faces count as inside).
bool PHYS_PointInOrientedBox(const Vector& point, const Vector& centre, const Quaternion& orientation,
                             const Vector& half);

#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionBox;
struct ContactPoint;

// One face of a collision mesh against one shape, in mesh coordinates: the
// corners counter-clockwise seen from the front (the only side that
// collides), the face's flags (a point on an edge needs the edge's flag, at
// a corner one of its two edges' flags, which keeps the shared inner edges
// of flat ground from making points) and the room left in the caller's
// array. Points get position, normal (from the face toward the shape) and
// depth (negative when penetrating); the answer is how many.

int32_t COLL_SphereTriangle(ContactPoint* point, const Vector& centre, float radius, const Vector* corners,
                            uint8_t faceFlags);
int32_t COLL_CapsuleTriangle(ContactPoint* points, int32_t room, const Vector* corners, const Vector& a,
                             const Vector& b, float radius, uint8_t faceFlags);
// The box record's centre is in mesh coordinates.
int32_t COLL_BoxTriangle(ContactPoint* points, int32_t room, const CollisionBox& box, const Vector* corners,
                         uint8_t faceFlags);

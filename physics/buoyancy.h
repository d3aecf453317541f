#pragma once

#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct CollisionGeometry;

// A fluid fills the half-space n·x < d (n unit, pointing up out of it).

// Lift, drag and turning drag on the geometry's body from the part of the
// geometry below the surface: a box by its shape, a sphere and a capsule as
// a sphere of their radius. Nothing for a geometry without a body.
void PHYS_ApplyGeomBuoyancy(CollisionGeometry* geometry, const Vector& n, float d, float buoyancy,
                            const Vector& fluidVelocity, float linearDrag, float angularDrag);
// The submerged volume of a sphere and the centroid of that part.
float PHYS_SphereBuoyancy(Vector* centroid, const Vector& centre, float radius, const Vector& n, float d);
// The same for a box of full side lengths sides. A box none of whose
// corners lies more than 0.28 below the surface counts as dry.
float PHYS_BoxBuoyancy(Vector* centroid, const Vector& centre, const Quaternion& orientation, const Vector& sides,
                       const Vector& n, float d);

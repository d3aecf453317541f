#pragma once
#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct CollisionGeometry;
struct PhysicsWorld;

// Queries put to the physics world between steps, and the short sweep the
// integrator uses to stop fast bodies.

// What a sweep met: the surface normal and how far the geometry's predicted
// place lies in front of the surface along it.
struct SweepResult {
    Vector normal;
    float distance;
};

// Sweeps the geometry from where it is to where the body's predicted
// placement puts it, the move lengthened by margin; true on a hit.
bool PHYS_SweepGeom(PhysicsWorld* world, SweepResult* result, CollisionGeometry* geometry, const Vector& position,
                    const Quaternion& orientation, float margin);

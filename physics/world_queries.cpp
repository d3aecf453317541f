#include "physics/world_queries.h"

// The sweeps against meshes and geometries come later: until then a moving
// geometry meets nothing and continuous collision corrects no move.
bool PHYS_SweepGeom(PhysicsWorld*, SweepResult*, CollisionGeometry*, const Vector&, const Quaternion&, float) {
    return false;
}

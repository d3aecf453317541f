#include "physics/shape_queries.h"

// The sweeps come later: until then a moving sphere meets nothing.

int32_t COLL_SweepSphereSphere(float*, Vector*, const Vector&, const Vector&, float, const Vector&, float) {
    return 0;
}

int32_t COLL_SweepSphereBox(float*, Vector*, const Vector&, const Vector&, float, const CollisionBox&) {
    return 0;
}

int32_t COLL_SweepSphereTriangle(float*, Vector*, const Vector&, const Vector&, float, const Vector*) {
    return 0;
}

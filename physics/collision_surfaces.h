#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionGeometry;

// Surfaces of collision geometries as game code asks and marks them: the
// normal of a mesh triangle or of a flat face (1, and out written), else 0;
// bits ORed into the flag word of the geometry's owner record.
int32_t COLL_GetSurfaceNormal(const CollisionGeometry* geometry, Vector* out);
void COLL_MarkSurface(CollisionGeometry* geometry, uint32_t bits);

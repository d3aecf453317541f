#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionMesh;
struct Instance;

// Questions asked of the physics world: its broad phase, and the triangles
// of a collision mesh along a segment.

// The instances of the collision objects whose boxes overlap the box, at
// most capacity of them; answers how many.
int32_t PHYS_QueryBox(const Vector& boxMin, const Vector& boxMax, Instance** out, int32_t capacity);
// Tests give the broad phase its objects (an instance each, standing at its
// position); null takes them back.
void PHYS_ScriptBroadPhase(Instance* const* instances, int32_t count);

// The triangles of the mesh that the segment from → to passes through from
// their front (the side their vertices turn counter-clockwise on), in the
// mesh's order, at most maxResults of them; each result is the triangle's
// index. A triangle takes part when its surface bits lie within
// surfaceMask. The segment's start does not count as a crossing, its end
// does, so that a path cut into pieces crosses a triangle once.
int32_t PHYS_MeshSegmentQuery(const CollisionMesh* mesh, uint32_t* results, int32_t maxResults, const Vector& from,
                              const Vector& to, uint32_t surfaceMask);

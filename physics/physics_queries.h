#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Questions asked of the physics broad phase.

// The instances of the collision objects whose boxes overlap the box, at
// most capacity of them; answers how many.
int32_t PHYS_QueryBox(const Vector& boxMin, const Vector& boxMax, Instance** out, int32_t capacity);
// Tests give the broad phase its objects (an instance each, standing at its
// position); null takes them back.
void PHYS_ScriptBroadPhase(Instance* const* instances, int32_t count);

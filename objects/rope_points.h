#pragma once

#include "core/math/vector.h"

struct Instance;

// A swinging rope's two attachment points, inset along the rope, as its
// class answers query 219 (a payload of two vectors); false when it gives
// none.
bool ROPE_GetEndPoints(Instance* rope, Vector* a, Vector* b);

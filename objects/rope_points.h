#pragma once

#include "core/math/vector.h"

struct Instance;

// A rope object's two ends, moved in along the rope by their insets, from
// the rope its class answers for query 219; false when it has none strung.
bool ROPE_GetEndPoints(Instance* rope, Vector* a, Vector* b);

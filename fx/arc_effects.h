#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Electric arcs at a point: the player's and enemies' arcs spring from one
// segment. Until the arc effect exists a spawn is only noted and answers 1.
// style: the nine 16-bit values of the spawner's tuning; mode 0 or 1 picks
// its half.
int32_t FX_SpawnArc(const Vector& start, const Vector& offset, int32_t extraLength, int32_t score,
                    const uint16_t* style, int32_t mode);

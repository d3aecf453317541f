#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct RopeChain;

// Draws a rope as a textured strip along the chain's particles, from the
// start point and to the end point when they are given. The strip is not
// drawn yet: the call is noted with the texture, the particle count and the
// ends.
void FX_DrawTexturedStrip(uint32_t texture, uint32_t settings, uint32_t colour, const RopeChain* chain,
                          const Vector* start, const Vector* end);

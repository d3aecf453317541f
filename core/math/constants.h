#pragma once

#include "core/math/matrix.h"
#include "core/math/vector.h"

// The math library's shared constants, set by the static initialisers and
// read by animation, cinematics and physics through their addresses: the
// vector (1, 1, 1, 0), a zero vector and the identity matrix.
extern Vector g_mathOnes;
extern Vector g_mathZero;
extern Matrix g_mathIdentity;

void MATH_InitConstants();

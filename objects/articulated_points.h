#pragma once
#include <cstdint>

struct Instance;
struct Matrix;

// Articulated physical objects answer for the points of their parts
// themselves: the world matrix of point id into out and 1, or the identity
// and 0.
int32_t PHYSOB_GetPointMatrix(Instance* instance, int32_t id, Matrix* out, int32_t usePrevious);

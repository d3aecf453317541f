#pragma once
#include "core/math/matrix.h"

// MATH_MatrixMultiply's product (out = B × A: B applies first) four floats
// at a time, the operands read with unaligned loads. out may be A or B.
void MATH_MatrixMultiply4(Matrix* out, const Matrix& a, const Matrix& b);

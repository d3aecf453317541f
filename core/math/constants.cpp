/*
 * Copies the library's vector and matrix constants into the shared globals.
 */
#include "core/math/constants.h"

Vector g_mathOnes;
Vector g_mathZero;
Matrix g_mathIdentity;

void MATH_InitConstants() {
    g_mathOnes = MATH_VectorOnes;
    g_mathZero = MATH_VectorZero;
    g_mathIdentity = MATH_IdentityMatrix;
}

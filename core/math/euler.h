#pragma once
#include "core/math/matrix.h"
#include "core/math/quaternion.h"

// An Euler triple is a Vector of radians about x, y and z whose w holds the
// order code. Vector::EulerFromMatrix and Vector::EulerFromQuaternion (declared
// with Vector) give order 0.
enum EulerOrder {
    EULER_ORDER_XYZ = 0,   // Rx × Ry × Rz, built by Matrix::FromEulerXYZ
    EULER_ORDER_ZYX = 21,  // Rz × Ry × Rx, built by Matrix::FromEulerZYX
};

// Polynomial arctangent in single precision; (0, 0) gives 0. The order-0
// decomposition uses it, everything else the standard library's.
float MATH_Atan2(float y, float x);

// The triple of the given order with the code in w. An unknown code only
// stores the code in w and returns null; otherwise returns out.
Vector* MATH_MatrixToEuler(Vector* out, const Matrix& m, int order);
Vector* MATH_QuaternionToEuler(const Quaternion& q, Vector* out, int order);
// Rewrites x, y, z of an x-y-z triple as the z-y-x triple of the same
// rotation; w is kept.
void MATH_EulerXYZToZYX(Vector* e);
// Re-derives a z-y-x triple through its matrix into its canonical form
// (y within a quarter turn, x and z within half a turn; order code 21 in w).
void MATH_NormalizeEuler(Vector* rotation);

/*
 * Converts matrices and quaternions to Euler triples in two orders. A quaternion becomes a matrix
 * first, so both sources share one decomposition per order. The x-y-z path uses the polynomial
 * arctangent defined here and has its own gimbal-lock branch; the z-y-x path uses the standard
 * library. Existing triples are rewritten by building their matrix and decomposing it again.
 */
#include "core/math/euler.h"

#include <cmath>

#include "core/math/angles.h"

namespace {

// Below this length of the first axis row's x and y the x-y-z decomposition
// is at gimbal lock and puts the whole turn about z into x.
constexpr float kGimbalLength = 1.9073486e-6f;  // 2^-19

// Arctangent on [-1, 1]: formula 4.4.49 of Abramowitz and Stegun, Horner's
// rule from the highest power of s².
float AtanPolynomial(float s) {
    const float u = s * s;
    float p = -0.0040540580f;
    p = p * u + 0.0218612288f;
    p = p * u - 0.0559098861f;
    p = p * u + 0.0964200441f;
    p = p * u - 0.1390853351f;
    p = p * u + 0.1994653599f;
    p = p * u - 0.3332985605f;
    p = p * u + 0.9999993329f;
    return s * p;
}

float SignOf(float f) {
    return std::signbit(f) ? -1.0f : 1.0f;
}

void ZyxFromMatrix(Vector* out, const Matrix& matrix) {
    const float(&m)[4][4] = matrix.m;
    // Rounding can push this entry slightly past ±1, where asin would return NaN.
    const float s = m[2][0] < -1.0f ? -1.0f : (m[2][0] > 1.0f ? 1.0f : m[2][0]);
    out->y = std::asin(s);
    out->x = std::atan2(-m[2][1], m[2][2]);
    out->z = std::atan2(-m[1][0], m[0][0]);
}

}  // namespace

float MATH_Atan2(float y, float x) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    float larger = ax > ay ? ax : ay;
    // Keeps the ratio finite at the origin: (0, 0) divides 0 by 0.0001, not by 0.
    if (larger < 0.0001f) larger = 0.0001f;
    const float ratio = (ax < ay ? ax : ay) / larger;
    float base, s;
    if (ax >= ay) {
        base = std::signbit(x) ? SignOf(y) * kMathPi : 0.0f;
        s = std::signbit(x) != std::signbit(y) ? -ratio : ratio;
    } else {
        // Nearer the y axis the angle is measured from that axis, which keeps s within [-1, 1].
        // For y = 2, x = 1: base π/2, s = -0.5, result about 1.107.
        base = SignOf(y) * kMathHalfPi;
        s = -x / y;
    }
    return base + AtanPolynomial(s);
}

void Vector::EulerFromMatrix(Vector* out, const Matrix& matrix) {
    const float(&m)[4][4] = matrix.m;
    const float length = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1]);
    Vector e;
    if (length > kGimbalLength) {
        e.x = MATH_Atan2(m[1][2], m[2][2]);
        e.y = MATH_Atan2(-m[0][2], length);
        e.z = MATH_Atan2(m[0][1], m[0][0]);
    } else {
        // With y at a quarter turn, x and z turn about the same axis, so z is fixed at 0 and x
        // carries both.
        e.x = MATH_Atan2(-m[2][1], m[1][1]);
        e.y = MATH_Atan2(-m[0][2], length);
        e.z = 0.0f;
    }
    e.w = 0.0f;
    *out = e;
}

void Vector::EulerFromQuaternion(Vector* out, const Quaternion& q) {
    Matrix m;
    m.FromQuaternion(q);
    EulerFromMatrix(out, m);
}

Vector* MATH_MatrixToEuler(Vector* out, const Matrix& m, int order) {
    if (order == EULER_ORDER_XYZ) {
        Vector::EulerFromMatrix(out, m);
    } else if (order == EULER_ORDER_ZYX) {
        ZyxFromMatrix(out, m);
    } else {
        out->w = float(order);
        return nullptr;
    }
    out->w = float(order);
    return out;
}

Vector* MATH_QuaternionToEuler(const Quaternion& q, Vector* out, int order) {
    Matrix m;
    m.FromQuaternion(q);
    return MATH_MatrixToEuler(out, m, order);
}

void MATH_EulerXYZToZYX(Vector* e) {
    Matrix m;
    m.FromEulerXYZ(*e);
    // The decomposition overwrites w with its order code, so the caller's value is set aside
    // first.
    const float w = e->w;
    MATH_MatrixToEuler(e, m, EULER_ORDER_ZYX);
    e->w = w;
}

void MATH_NormalizeEuler(Vector* rotation) {
    Matrix m;
    m.FromEulerZYX(*rotation);
    MATH_MatrixToEuler(rotation, m, EULER_ORDER_ZYX);
}

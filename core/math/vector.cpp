/*
 * Implements the arithmetic behind Vector and the free MATH_ functions: sums, scaling, products,
 * lengths, blends and tests. Results that go through an out pointer are built in a temporary or in
 * locals first, so out may be one of the inputs. The four normalising methods differ in the length
 * they measure and the place they write to, and meet in ScaleAll, which does the work. Nothing
 * here keeps state, so calls need no order.
 */
#include "core/math/vector.h"

#include <cmath>

#include "core/math/quaternion.h"

namespace {

// Both bounds are strict, and a NaN fails both comparisons, so it never counts as near zero.
bool NearZero(float f) {
    return f > -kMathNearZero && f < kMathNearZero;
}

// Multiplying by the reciprocal, not dividing, matches the packed form.
void ScaleAll(Vector* out, const Vector& v, float length) {
    // The zero test also catches vectors so short that their squares underflow: components near
    // 1e-30 give a length of 0 and are copied unscaled.
    if (length == 0.0f) {
        *out = v;
        return;
    }
    const float inverse = 1.0f / length;
    *out = Vector(v.x * inverse, v.y * inverse, v.z * inverse, v.w * inverse);
}

}  // namespace

void Vector::Add(const Vector& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    w += v.w;
}

void Vector::Sub(const Vector& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    w -= v.w;
}

void Vector::Scale(float s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
}

void Vector::Negate() {
    *this = Vector(-x, -y, -z, -w);
}

void Vector::Negate(Vector* out, const Vector& v) {
    *out = Vector(-v.x, -v.y, -v.z, -v.w);
}

void Vector::MulScalar(Vector* out, const Vector& v, float s) {
    *out = Vector(v.x * s, v.y * s, v.z * s, v.w * s);
}

void Vector::ScalarMul(Vector* out, float s, const Vector& v) {
    *out = Vector(s * v.x, s * v.y, s * v.z, s * v.w);
}

void Vector::Normalize() {
    ScaleAll(this, *this, Length());
}

void Vector::GetNormalized(Vector* out) const {
    ScaleAll(out, *this, Length());
}

// Only x and y set the length, but z and w are scaled too: (3, 4, 10, 0) has length 5 and becomes
// (0.6, 0.8, 2, 0).
void Vector::Normalize2D() {
    ScaleAll(this, *this, MATH_VectorLengthXY(*this));
}

void Vector::GetNormalized2D(Vector* out) const {
    ScaleAll(out, *this, MATH_VectorLengthXY(*this));
}

bool Vector::IsNearZero2D() const {
    return NearZero(x) && NearZero(y);
}

bool Vector::IsNearZero() const {
    return NearZero(x) && NearZero(y) && NearZero(z);
}

bool Vector::IsNearZero4() const {
    return NearZero(x) && NearZero(y) && NearZero(z) && NearZero(w);
}

bool Vector::IsFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool Vector::IsFinite4() const {
    return IsFinite() && std::isfinite(w);
}

Vector MATH_VectorFromFloat3(const float* xyz) {
    return Vector(xyz[0], xyz[1], xyz[2]);
}

void MATH_DivideVector(Vector* out, const Vector& v, float s) {
    *out = Vector(v.x / s, v.y / s, v.z / s, v.w / s);
}

void MATH_NegateXYZ(Vector* out, const Vector& v) {
    *out = Vector(-v.x, -v.y, -v.z, v.w);
}

void MATH_NegateXYZ(Quaternion* out, const Quaternion& q) {
    *out = Quaternion(-q.x, -q.y, -q.z, q.w);
}

void MATH_CrossProduct(Vector* out, const Vector& u, const Vector& v) {
    *out = Vector(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x, 0.0f);
}

float MATH_DotProduct(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float MATH_DotXY(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y;
}

float MATH_VectorLengthSquared(const Vector& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

float MATH_VectorLengthXY(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float MATH_Distance(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float MATH_Length4(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
}

float MATH_DistanceXY(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

void MATH_VectorAbs(Vector* out, const Vector& v) {
    *out = Vector(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f);
}

void MATH_LerpPoint(const Vector& a, const Vector& b, float t, Vector* out) {
    // With t = 0.25, a.x = 8 and b.x = 4 the result is 2 + 3 = 5.
    const float u = 1.0f - t;
    const float x = t * a.x + u * b.x;
    const float y = t * a.y + u * b.y;
    const float z = t * a.z + u * b.z;
    out->x = x;
    out->y = y;
    out->z = z;
}

void MATH_BlendShortVectors(const ShortVector& a, const ShortVector& b, int32_t wa, int32_t wb, ShortVector* out) {
    // 32-bit wrap-around like the fixed-point code it serves, without the
    // undefined behaviour of signed overflow.
    auto blend = [wa, wb](int16_t p, int16_t q) {
        // Negative components wrap to large unsigned values, yet the low 32 bits of the sum are
        // those of the signed result. With p = -3, q = 0 and wa = 2048 the sum reads as -6144, and
        // the shift rounds down to -2, not to -1.
        const uint32_t sum = uint32_t(p) * uint32_t(wa) + uint32_t(q) * uint32_t(wb);
        return int16_t(int32_t(sum) >> 12);
    };
    const ShortVector result{blend(a.x, b.x), blend(a.y, b.y), blend(a.z, b.z)};
    *out = result;
}

// NaN is unequal to itself, so a vector holding one in x, y or z differs even from itself, while 0
// and -0 count as equal.
bool MATH_VectorsDiffer(const Vector& a, const Vector& b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool MATH_Vector4Differs(const Vector& a, const Vector& b) {
    return MATH_VectorsDiffer(a, b) || a.w != b.w;
}

bool MATH_IsFiniteFloat(float f) {
    return std::isfinite(f);
}

bool MATH_IsNanFloat(float f) {
    return std::isnan(f);
}

#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct Matrix;
struct Quaternion;

// Four floats on a 16-byte boundary so a whole vector loads as one packed
// value. Points and directions carry w = 0 unless a function says otherwise;
// length, dot product, distance and normalisation look at x, y, z only.
struct alignas(16) Vector {
    float x, y, z, w;

    Vector() = default;
    constexpr Vector(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
    constexpr Vector(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void Set(float x_, float y_, float z_) { *this = Vector(x_, y_, z_); }
    Vector& SetXYZW(float x_, float y_, float z_, float w_) {
        *this = Vector(x_, y_, z_, w_);
        return *this;
    }
    void SetXY(float x_, float y_) { *this = Vector(x_, y_, 0.0f); }
    void SetZero() { *this = Vector(0.0f, 0.0f, 0.0f, 0.0f); }

    // In place, all four components.
    void Add(const Vector& v);
    void Sub(const Vector& v);
    void Scale(float s);
    void Negate();
    static void Negate(Vector* out, const Vector& v);
    static void MulScalar(Vector* out, const Vector& v, float s);
    static void ScalarMul(Vector* out, float s, const Vector& v);

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // All four components times 1/|xyz| (1/|xy| for the 2D forms). A vector of
    // zero length is left as it is instead of turning into infinities.
    void Normalize();
    void GetNormalized(Vector* out) const;
    void Normalize2D();
    void GetNormalized2D(Vector* out) const;

    // Every tested component strictly inside (-0.0001, 0.0001).
    bool IsNearZero2D() const;
    bool IsNearZero() const;
    bool IsNearZero4() const;
    // x, y, z (all four) neither NaN nor infinite.
    bool IsFinite() const;
    bool IsFinite4() const;

    // Euler triples (radians about x, y, z, order code in w); see euler.h.
    static void EulerFromMatrix(Vector* out, const Matrix& m);
    static void EulerFromQuaternion(Vector* out, const Quaternion& q);
};
static_assert(sizeof(Vector) == 16);
static_assert(std::is_trivially_copyable_v<Vector>);
static_assert(alignof(Vector) == 16);
static_assert(offsetof(Vector, w) == 12);

// Three signed 16-bit components, blended with 12-bit fixed-point weights.
struct ShortVector {
    int16_t x, y, z;
};
static_assert(sizeof(ShortVector) == 6);

inline constexpr float kMathNearZero = 0.0001f;

// Shared constants: (1, 1, 1, 0) and the zero vector.
inline constexpr Vector MATH_VectorOnes(1.0f, 1.0f, 1.0f, 0.0f);
inline constexpr Vector MATH_VectorZero(0.0f, 0.0f, 0.0f, 0.0f);

// Three packed floats, w = 0.
Vector MATH_VectorFromFloat3(const float* xyz);
// All four components divided by s.
void MATH_DivideVector(Vector* out, const Vector& v, float s);
// (-x, -y, -z, w); on a quaternion this is the conjugate.
void MATH_NegateXYZ(Vector* out, const Vector& v);
void MATH_NegateXYZ(Quaternion* out, const Quaternion& q);
// u × v with w = 0.
void MATH_CrossProduct(Vector* out, const Vector& u, const Vector& v);
float MATH_DotProduct(const Vector& a, const Vector& b);
float MATH_DotXY(const Vector& a, const Vector& b);
float MATH_VectorLengthSquared(const Vector& v);
float MATH_VectorLengthXY(const Vector& v);
float MATH_Distance(const Vector& a, const Vector& b);
// √(x² + y² + z² + w²).
float MATH_Length4(const Vector& v);
float MATH_DistanceXY(const Vector& a, const Vector& b);
// (|x|, |y|, |z|, 0).
void MATH_VectorAbs(Vector* out, const Vector& v);
// x, y, z = t·a + (1 − t)·b: the weight t belongs to the first point. out.w is
// not touched.
void MATH_LerpPoint(const Vector& a, const Vector& b, float t, Vector* out);
// Per component (a·wa + b·wb) >> 12 (arithmetic), kept to 16 bits.
void MATH_BlendShortVectors(const ShortVector& a, const ShortVector& b, int32_t wa, int32_t wb, ShortVector* out);
// Any of x, y, z (all four) unequal.
bool MATH_VectorsDiffer(const Vector& a, const Vector& b);
bool MATH_Vector4Differs(const Vector& a, const Vector& b);

bool MATH_IsFiniteFloat(float f);
bool MATH_IsNanFloat(float f);

#pragma once
#include "core/math/vector.h"

// Radian angles in single precision. Headings turn about z: heading 0 faces
// −y and π/2 faces +x, so heading h faces (sin h, −cos h, 0). The pitch of a
// direction is −atan2(z, |xy|) wrapped to [0, 2π): rising directions have a
// pitch just below 2π, falling ones a small positive pitch.
inline constexpr float kMathInv2Pi = 0.15915494f;
inline constexpr float kMath2Pi = 6.2831855f;
inline constexpr float kMathPi = 3.1415927f;
inline constexpr float kMathHalfPi = 1.5707964f;
// Degrees to radians and back, in single precision.
inline constexpr float kMathRadiansPerDegree = 0.017453292f;
inline constexpr float kMathDegreesPerRadian = 57.295776f;

// Into [0, 2π]; exactly 2π only when the rounding to single precision lands there.
float MATH_WrapAngle2Pi(float angle);
// Into (−π, π].
float MATH_WrapAnglePi(float angle);
// The signed turn from a to b, in (−π, π].
float MATH_AngleDifference(float a, float b);
// Turns *angle toward target by step the shorter way (result wrapped); within
// one step it becomes target exactly, unwrapped.
void MATH_TurnAngleToward(float* angle, float target, float step);
float MATH_HeadingOfVector(const Vector& v);
// The heading of the direction from a to b.
float MATH_HeadingBetweenPoints(const Vector& a, const Vector& b);
float MATH_PitchOfVector(const Vector& v);
// The pitch of the direction from a to b.
float MATH_PitchBetweenPoints(const Vector& a, const Vector& b);
// out = (pitch, 0, heading); out.w is not touched.
void MATH_AnglesOfVector(const Vector& v, Vector* out);
void MATH_AnglesBetweenPoints(Vector* out, const Vector& a, const Vector& b);
void MATH_SetAnglesBetweenPoints(const Vector& a, const Vector& b, Vector* out);
// (sin h, −cos h, 0, 0).
void MATH_DirectionFromHeading(Vector* out, float heading);
// In [0, π]; exactly 0 for parallel and π for opposite directions. A vector of
// zero length counts as perpendicular to everything.
float MATH_AngleBetweenVectors(const Vector& a, const Vector& b);
// Whether c lies on the arc from a up to b through increasing angles, ends
// included (the arc crosses 2π when a > b).
bool MATH_IsAngleInArc(float a, float b, float c);
// c when it lies on the arc from a up to b, else the nearer end (b on a tie).
float MATH_ClampAngleToArc(float a, float b, float c);
// Whether v lies within the given half-angles around the −y direction.
bool MATH_IsInViewCone(const Vector& v, float maxHeading, float maxPitch);
// A turn about z: (x·cos a − y·sin a, y·cos a + x·sin a, z, w).
void MATH_RotateXY(Vector* out, const Vector& v, float angle);
// A turn about x: (x, y·cos a − z·sin a, z·cos a + y·sin a, w).
void MATH_RotateYZ(Vector* out, const Vector& v, float angle);

// +1 for values of at least 0, else −1.
inline float MATH_Sign(float x) {
    return x >= 0.0f ? 1.0f : -1.0f;
}

// asin and acos with the argument clamped to [−1, 1].
float MATH_AsinClamped(float x);
float MATH_SafeAcos(float x);
float MATH_AbsFloat(const float* value);
// Truncates toward zero; values outside 32 bits (and NaN) give INT32_MIN, as
// the conversion instruction does, instead of undefined behaviour.
int32_t MATH_TruncateToInt32(float value);
// The smallest whole number not below x.
float MATH_Ceil(float x);
// The guard for a value that must fit, such as a world coordinate stored in a
// 16-bit or 32-bit field: truncates toward zero into *out and answers true,
// or answers false and leaves *out alone for NaN and for a value whose
// truncation lies outside the type.
bool MATH_TruncateToInt32(float value, int32_t* out);
bool MATH_TruncateToInt16(float value, int16_t* out);
// low when x < low, else high when x > high, else x.
float MATH_Clamp(float x, float low, float high);
struct ClampArgs {
    float value, low, high;
};
// max(low, min(value, high)): low wins when low > high.
float MATH_ClampValue(const ClampArgs& args);
// The larger (smaller) of two floats; the first on a tie or when unordered.
const float* MATH_MaxRef(const float* a, const float* b);
const float* MATH_MinRef(const float* a, const float* b);
// The largest of three floats: a when it is greater than both others, else c
// when b < c, else b (so b wins its ties with c, and both beat a on a tie).
const float* MATH_MaxOf3(const float* a, const float* b, const float* c);

#include "core/math/angles.h"

#include <cstdint>

#include <cmath>

// The helpers work in extended precision from single-precision inputs and
// constants; library results and final values are rounded to single precision.
namespace {

using Ext = long double;

float Atan2(Ext y, Ext x) {
    return float(std::atan2(y, x));
}

float Sin(Ext a) {
    return float(std::sin(a));
}

float Cos(Ext a) {
    return float(std::cos(a));
}

Ext Clamp1(float x) {
    return x < -1.0f ? -1.0L : (x > 1.0f ? 1.0L : Ext(x));
}

// The floor of an extended value whose single-precision rounding is
// `rounded`. The library's floor of a long double changes the x87 rounding
// mode twice a call, and the characters' steering wraps dozens of angles a
// frame: while single precision still holds every whole number about x
// (below 2^23), its rounding of x lies between the floor of x and one
// above it, so the truncated rounding is the floor or one above it, which
// one comparison tells. Zeros keep their sign, as the library's floor
// keeps it.
Ext FloorOf(Ext x, float rounded) {
    if (!(std::fabs(rounded) < 8388608.0f) || x == 0.0L) return std::floor(x);
    const Ext below = Ext(int32_t(rounded));
    return below > x ? below - 1.0L : below;
}

// The fraction of a turn is rounded to single precision before its floor is
// taken away, so a tiny negative angle wraps to 2π rather than to just below.
float Wrap(Ext angle) {
    const Ext turns = angle * kMathInv2Pi;
    const float rounded = float(turns);
    return float((Ext(rounded) - FloorOf(turns, rounded)) * kMath2Pi);
}

float WrapPi(Ext angle) {
    const float wrapped = Wrap(angle);
    return wrapped > kMathPi ? float(Ext(wrapped) - kMath2Pi) : wrapped;
}

Ext LengthXY(Ext x, Ext y) {
    return std::sqrt(x * x + y * y);
}

}  // namespace

float MATH_WrapAngle2Pi(float angle) {
    return Wrap(angle);
}

float MATH_WrapAnglePi(float angle) {
    return WrapPi(angle);
}

float MATH_AngleDifference(float a, float b) {
    return WrapPi(Ext(b) - a);
}

void MATH_TurnAngleToward(float* angle, float target, float step) {
    const float d = MATH_AngleDifference(*angle, target);
    if (d != 0.0f && std::fabs(d) >= step) {
        *angle = d > 0.0f ? Wrap(Ext(*angle) + step) : Wrap(Ext(*angle) - step);
    } else {
        *angle = target;
    }
}

float MATH_HeadingOfVector(const Vector& v) {
    return Wrap(Ext(Atan2(-Ext(v.y), -Ext(v.x))) - kMathHalfPi);
}

float MATH_HeadingBetweenPoints(const Vector& a, const Vector& b) {
    return Wrap(Ext(Atan2(Ext(a.y) - b.y, Ext(a.x) - b.x)) - kMathHalfPi);
}

float MATH_PitchOfVector(const Vector& v) {
    return Wrap(-Ext(Atan2(v.z, LengthXY(v.x, v.y))));
}

float MATH_PitchBetweenPoints(const Vector& a, const Vector& b) {
    const Ext dx = Ext(a.x) - b.x, dy = Ext(a.y) - b.y, dz = Ext(a.z) - b.z;
    return Wrap(-Ext(Atan2(-dz, LengthXY(dx, dy))));
}

void MATH_AnglesOfVector(const Vector& v, Vector* out) {
    const float pitch = MATH_PitchOfVector(v);
    const float heading = MATH_HeadingOfVector(v);
    out->x = pitch;
    out->y = 0.0f;
    out->z = heading;
}

void MATH_AnglesBetweenPoints(Vector* out, const Vector& a, const Vector& b) {
    const float pitch = MATH_PitchBetweenPoints(a, b);
    const float heading = MATH_HeadingBetweenPoints(a, b);
    out->x = pitch;
    out->y = 0.0f;
    out->z = heading;
}

void MATH_SetAnglesBetweenPoints(const Vector& a, const Vector& b, Vector* out) {
    MATH_AnglesBetweenPoints(out, a, b);
}

void MATH_DirectionFromHeading(Vector* out, float heading) {
    *out = Vector(Sin(heading), -Cos(heading), 0.0f, 0.0f);
}

float MATH_AngleBetweenVectors(const Vector& a, const Vector& b) {
    const Ext la = std::sqrt(Ext(a.x) * a.x + Ext(a.y) * a.y + Ext(a.z) * a.z);
    const Ext lb = std::sqrt(Ext(b.x) * b.x + Ext(b.y) * b.y + Ext(b.z) * b.z);
    if (la == 0.0L || lb == 0.0L) return kMathHalfPi;
    // The cosine is kept in single precision, so parallel directions come out
    // at exactly 0 and opposite ones at exactly π.
    const float d = float((a.x / la) * (b.x / lb) + (a.y / la) * (b.y / lb) + (a.z / la) * (b.z / lb));
    if (d >= 1.0f) return 0.0f;
    if (d <= -1.0f) return kMathPi;
    return float(std::acos(Ext(d)));
}

bool MATH_IsAngleInArc(float a, float b, float c) {
    a = Wrap(a);
    b = Wrap(b);
    c = Wrap(c);
    if (a <= b) return a <= c && c <= b;
    return c >= a || c <= b;
}

float MATH_ClampAngleToArc(float a, float b, float c) {
    const float d = Wrap(Ext(c) - a);
    const float f = Wrap(Ext(b) - c);
    // Off the arc the two pieces add up to a full turn more than the arc.
    if (Ext(f) + d > kMath2Pi) return f < d ? a : b;
    return c;
}

bool MATH_IsInViewCone(const Vector& v, float maxHeading, float maxPitch) {
    return Atan2(std::fabs(v.x), -Ext(v.y)) < maxHeading && Atan2(std::fabs(v.z), LengthXY(v.x, v.y)) < maxPitch;
}

void MATH_RotateXY(Vector* out, const Vector& v, float angle) {
    const Ext s = Sin(angle), c = Cos(angle);
    *out = Vector(float(v.x * c - v.y * s), float(v.y * c + v.x * s), v.z, v.w);
}

void MATH_RotateYZ(Vector* out, const Vector& v, float angle) {
    const Ext s = Sin(angle), c = Cos(angle);
    *out = Vector(v.x, float(v.y * c - v.z * s), float(v.z * c + v.y * s), v.w);
}

float MATH_AsinClamped(float x) {
    return float(std::asin(Clamp1(x)));
}

float MATH_SafeAcos(float x) {
    return float(std::acos(Clamp1(x)));
}

bool MATH_TruncateToInt32(float value, int32_t* out) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

int32_t MATH_TruncateToInt32(float value) {
    int32_t out = INT32_MIN;
    MATH_TruncateToInt32(value, &out);
    return out;
}

bool MATH_TruncateToInt16(float value, int16_t* out) {
    // -32768.9 truncates to -32768; -32769 does not fit.
    if (!(value > -32769.0f && value < 32768.0f)) return false;
    *out = static_cast<int16_t>(value);
    return true;
}

float MATH_AbsFloat(const float* value) {
    return std::fabs(*value);
}

float MATH_Clamp(float x, float low, float high) {
    if (x < low) return low;
    if (x > high) return high;
    return x;
}

float MATH_ClampValue(const ClampArgs& args) {
    const float upper = args.high < args.value ? args.high : args.value;
    return upper < args.low ? args.low : upper;
}

const float* MATH_MaxRef(const float* a, const float* b) {
    return *a < *b ? b : a;
}

const float* MATH_MinRef(const float* a, const float* b) {
    return *b < *a ? b : a;
}

const float* MATH_MaxOf3(const float* a, const float* b, const float* c) {
    if (*a > *b && *a > *c) return a;
    return *b < *c ? c : b;
}

float MATH_Ceil(float x) {
    return std::ceil(x);
}

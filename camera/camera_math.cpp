/*
 * Moves camera values toward their targets one call at a time and supplies the angle arithmetic
 * around that. The approach functions keep velocity and acceleration in the caller's storage, so
 * one value needs the same pair handed back on each call. The angle forms bring both angles onto
 * the nearer turn, run the scalar form on them and wrap the result. The remaining functions derive
 * pitch, yaw and eye positions from points.
 */
#include "camera/camera_math.h"

#include <cmath>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "world/instance/instance.h"

namespace {

constexpr float kTwoPi = 2.0f * kMathPi;

// A limit of -2 becomes 2048 and one of -4096 becomes 1; zero and positive limits pass through.
float LimitOf(float limit) {
    return limit < 0.0f ? -4096.0f / limit : limit;
}

// 0 means that the kind has no divisor here, and callers must test for it before dividing. Kinds
// 0, 5 and 6 are handled by the callers themselves.
float DivisorOfKind(int32_t kind) {
    switch (kind) {
        case 3:
            return 4.0f;
        case 7:
            return 2.0f;
        case 8:
            return 6.0f;
        case 9:
            return 8.0f;
        default:
            return 0.0f;
    }
}

// Both angles wrapped, the smaller raised by a turn when they lie more than
// half a turn apart, so that the scalar forms take the shorter way.
void Unwrap(float* value, float* target) {
    *value = CAMERA_WrapAngle(*value);
    *target = CAMERA_WrapAngle(*target);
    // Value 0.1 and target 6.2 lie 6.1 apart, so the value becomes 6.383 and has only 0.183 to go,
    // downward through zero. At exactly half a turn, the >= here and the > below make the value
    // move downward in both orders.
    if (*target - *value >= kMathPi)
        *value += kTwoPi;
    else if (*value - *target > kMathPi)
        *target += kTwoPi;
}

Vector Difference(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

float Length3(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

void CAMERA_ApproachWithRate(int32_t kind, float* value, float target, float* velocity, float* acceleration,
                             float limit) {
    // A limit of 0 snaps to the target and leaves velocity and acceleration as they were.
    if (limit == 0.0f) {
        *value = target;
        return;
    }
    limit = LimitOf(limit);
    const float k = CAMERA_FrameFactor();
    if (kind == 0) {
        // Kind 0 ignores the limit. With a frame factor of 0.5 the step is a quarter of the
        // remaining way.
        const float v = (target - *value) / 4.0f;
        *acceleration = v - *velocity;
        *velocity = v;
        *value += *velocity * k * 2.0f;
    } else if (const float divisor = DivisorOfKind(kind); divisor != 0.0f) {
        const float d = (target - *value) / divisor;
        *acceleration = d - *velocity;
        *velocity = d;
        // The frame factor scales the clamped step, not the free one. Kind 3 with 100 to go and a
        // limit of 10 wants 25, is cut to 10 and moves 20 times the factor.
        if (*velocity > limit) {
            *velocity = limit;
            *value += limit * k * 2.0f;
        } else if (*velocity < -limit) {
            *velocity = -limit;
            *value -= limit * k * 2.0f;
        } else {
            *value += *velocity;
        }
    }
    // A kind without a divisor leaves the velocity alone, so the value then stays put unless the
    // stored velocity is already 0, which snaps it.
    if (*velocity == 0.0f) *value = target;
}

void CAMERA_ApproachValue(float* value, float target, float* velocity, float* acceleration, float limit,
                          float divisor) {
    // A limit of 0 holds the value still here, where CAMERA_ApproachWithRate would snap it to the
    // target.
    limit = LimitOf(limit);
    // Adding the acceleration cancels the old velocity: what remains is the remaining way over the
    // divisor, which must not be 0.
    const float k = CAMERA_FrameFactor();
    *acceleration = (target - *value) / divisor - *velocity;
    *velocity += *acceleration;
    if (*velocity > limit) {
        *velocity = limit;
        *value += limit * k * 2.0f;
    } else if (*velocity < -limit) {
        *velocity = -limit;
        *value -= limit * k * 2.0f;
    } else {
        *value += *velocity;
    }
}

void CAMERA_ApproachVector(int32_t kind, Vector* value, const Vector& target, Vector* velocity, Vector* acceleration,
                           float limit) {
    if (limit == 0.0f) {
        *value = target;
        return;
    }
    limit = LimitOf(limit);
    const float k = CAMERA_FrameFactor();
    const Vector remaining = Difference(target, *value);
    // Kind 5 goes straight at the target by a fixed length per call and touches neither velocity
    // nor acceleration. A remaining length of 0 takes the snap, which keeps it out of the
    // division.
    if (kind == 5) {
        const float length = Length3(remaining);
        if (length < limit) {
            *value = target;
        } else {
            const float s = limit / length;
            value->x += remaining.x * s;
            value->y += remaining.y * s;
            value->z += remaining.z * s;
        }
        return;
    }
    // Unlike in the scalar form, a kind without a divisor changes nothing at all.
    const float divisor = kind == 0 || kind == 6 ? 4.0f : DivisorOfKind(kind);
    if (divisor == 0.0f) return;
    const Vector v(remaining.x / divisor, remaining.y / divisor, remaining.z / divisor);
    Vector a = Difference(v, *velocity);
    if (kind == 6) {
        // Only the part of the change that points along the remaining way.
        if (a.x * remaining.x < 0.0f) a.x = 0.0f;
        if (a.y * remaining.y < 0.0f) a.y = 0.0f;
        if (a.z * remaining.z < 0.0f) a.z = 0.0f;
        *acceleration = a;
        *velocity = Vector(velocity->x + a.x, velocity->y + a.y, velocity->z + a.z);
        const float speed = Length3(*velocity);
        // Braking was dropped axis by axis above, so the speed need not fall near the target. This
        // snap is what stops the value from shooting past it.
        if (Length3(remaining) < speed) {
            *value = target;
        } else if (speed >= limit) {
            // Only the step is cut to the limit; the stored velocity keeps its full length.
            const float s = limit / speed * k;
            value->x += velocity->x * s;
            value->y += velocity->y * s;
            value->z += velocity->z * s;
        } else {
            value->x += velocity->x;
            value->y += velocity->y;
            value->z += velocity->z;
        }
        return;
    }
    *acceleration = a;
    *velocity = v;
    // Kind 0 moves a quarter of the remaining way per call, with neither limit nor frame factor.
    if (kind == 0) {
        value->x += v.x;
        value->y += v.y;
        value->z += v.z;
        return;
    }
    const float speed = Length3(v);
    if (speed > limit) {
        const float s = limit / speed;
        *velocity = Vector(v.x * s, v.y * s, v.z * s);
        value->x += velocity->x * k;
        value->y += velocity->y * k;
        value->z += velocity->z * k;
    } else {
        value->x += v.x;
        value->y += v.y;
        value->z += v.z;
    }
}

void CAMERA_SpringVector(Vector* value, const Vector& target, Vector* velocity, Vector* acceleration, float limit,
                         float divisor) {
    const float k = CAMERA_FrameFactor();
    const Vector remaining = Difference(target, *value);
    *acceleration = Vector(remaining.x / divisor - velocity->x, remaining.y / divisor - velocity->y,
                           remaining.z / divisor - velocity->z);
    *velocity = Vector(velocity->x + acceleration->x, velocity->y + acceleration->y, velocity->z + acceleration->z);
    const float speed = Length3(*velocity);
    // The limit is used as passed, without LimitOf, so the negative shorthand does not apply here.
    // Every step below is scaled by the frame factor, clamped or not.
    if (speed > limit && speed > 0.0f) {
        const float s = limit / speed;
        *velocity = Vector(velocity->x * s, velocity->y * s, velocity->z * s);
    }
    value->x += velocity->x * k;
    value->y += velocity->y * k;
    value->z += velocity->z * k;
}

void CAMERA_ApproachAngle(int32_t kind, float* value, float target, float* velocity, float* acceleration, float limit) {
    // Only the local copy of the target is moved onto the nearer turn; the caller's value is
    // rewritten and wrapped again after the step.
    Unwrap(value, &target);
    CAMERA_ApproachWithRate(kind, value, target, velocity, acceleration, limit);
    *value = CAMERA_WrapAngle(*value);
}

void CAMERA_ApproachAngleValue(float* value, float target, float* velocity, float* acceleration, float limit,
                               float divisor) {
    Unwrap(value, &target);
    CAMERA_ApproachValue(value, target, velocity, acceleration, limit, divisor);
    *value = CAMERA_WrapAngle(*value);
}

float CAMERA_WrapAngle(float a) {
    // NaN and infinity become 0, so they cannot stay in a stored angle. fmod keeps the sign, hence
    // the added turn: -0.5 gives 5.783. Exactly one full turn is returned unchanged.
    if (!std::isfinite(a)) return 0.0f;
    if (std::fabs(a) > kTwoPi) a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    return a;
}

float CAMERA_AngleDifference(float a, float b) {
    float d = a - b;
    if (!std::isfinite(d)) return 0.0f;
    // The inputs need no wrapping first: 0.2 minus 6.1 is -5.9, which comes out as 0.383.
    if (std::fabs(d) > kTwoPi) d = std::fmod(d, kTwoPi);
    if (d > kMathPi)
        d -= kTwoPi;
    else if (d < -kMathPi)
        d += kTwoPi;
    return d;
}

float CAMERA_AngleSpan(float a, float b) {
    Unwrap(&a, &b);
    return std::fabs(a - b);
}

float CAMERA_WrapSigned(float a) {
    a = CAMERA_WrapAngle(a);
    return a > kMathPi ? a - kTwoPi : a;
}

void CAMERA_TurnToward(float* angle, float target, float step) {
    // Within one step the angle takes the target exactly as passed, so an unwrapped target is
    // stored unwrapped. CAMERA_TurnTowardWrapped exists for callers that cannot rule that out.
    const float d = CAMERA_AngleDifference(target, *angle);
    if (d != 0.0f && std::fabs(d) >= step)
        *angle = CAMERA_WrapAngle(*angle + (d > 0.0f ? step : -step));
    else
        *angle = target;
}

void CAMERA_TurnTowardWrapped(float* angle, float target, float step) {
    CAMERA_TurnToward(angle, CAMERA_WrapAngle(target), step);
}

void CAMERA_TurnTowardScaled(float* angle, float target, float step) {
    CAMERA_TurnToward(angle, target, step * CAMERA_FrameFactor());
}

void CAMERA_AnglesBetween(Vector* out, const Vector& from, const Vector& to) {
    const Vector d = Difference(to, from);
    // A point higher in z gives a negative pitch, down to a quarter turn when it is straight
    // above.
    out->x = -std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
    out->y = 0.0f;
    // The quarter turn makes a point along +x give π/2 and one along +y give π. The result lies
    // between -π/2 and 3π/2 and is not wrapped; CAMERA_YawBetween does that.
    out->z = std::atan2(d.y, d.x) + kMathPi / 2.0f;
}

void CAMERA_LookAt(Camera* camera, const Vector& point) {
    // The angles go into targetAngles only, while the current and the target distance are set
    // together.
    CAMERA_AnglesBetween(&camera->targetAngles, camera->position, point);
    const float distance = Length3(Difference(point, camera->position));
    camera->distance = camera->targetDistance = distance;
}

float CAMERA_YawBetween(const Vector& from, const Vector& to) {
    Vector angles;
    CAMERA_AnglesBetween(&angles, from, to);
    return CAMERA_WrapAngle(angles.z);
}

float CAMERA_ClampYawToRange(const Camera* camera, float yaw, int32_t withMargin) {
    // Equal ends mean that the yaw is not limited, not that it is pinned to one angle.
    if (camera->yawMin == camera->yawMax) return yaw;
    float base = 0.0f;
    // With any of the low four bits set the range turns with the target's facing; otherwise, or
    // without a target, it is fixed in the world.
    if (camera->viewKinds & 0x0F) {
        const Instance* target = camera->target;
        if (target) base = target->rotation.z;
    }
    const float margin = withMargin ? camera->yawMargin : 0.0f;
    const float centre = CAMERA_WrapAngle((camera->yawMin + camera->yawMax) / 2.0f + base);
    const float half = (camera->yawMax - camera->yawMin) / 2.0f + margin;
    // Range -0.5 to 0.5 on a base of 1 has its centre at 1 and a half width of 0.5. A yaw of 2
    // lies 1 past the centre and returns 1.5; a yaw inside the range returns as passed, unwrapped.
    const float d = CAMERA_AngleDifference(CAMERA_WrapAngle(yaw), centre);
    if (d < -half) return CAMERA_WrapAngle(base + camera->yawMin - margin);
    if (d > half) return CAMERA_WrapAngle(base + margin + camera->yawMax);
    return yaw;
}

void CAMERA_OrbitPoint(Vector* out, const Vector& centre, const Vector& angles, float distance) {
    // The turns do not commute, so the order x, y, z is part of what the angles mean.
    Matrix m = MATH_IdentityMatrix;
    m.RotateXSinCos(std::sin(angles.x), std::cos(angles.x));
    m.RotateYSinCos(std::sin(angles.y), std::cos(angles.y));
    m.RotateZSinCos(std::sin(angles.z), std::cos(angles.z));
    Vector d;
    m.MulDirection(&d, Vector(0.0f, -distance, 0.0f));
    *out = Vector(centre.x + d.x, centre.y + d.y, centre.z + d.z, centre.w);
}

bool CAMERA_TargetMoved(const Camera* camera) {
    return MATH_VectorsDiffer(camera->targetPosition, camera->targetPreviousPosition) ||
           MATH_VectorsDiffer(camera->targetRotation, camera->targetPreviousRotation);
}

float CAMERA_BezierEase(float a, float b, float t) {
    // A cubic Bezier from 0 to 1 with inner control values a and b: t = 0 gives 0 and t = 1 gives
    // 1 for any a and b. With a = 1/3 and b = 2/3 it reduces to t itself.
    return 3.0f * a * t + (3.0f * b - 6.0f * a) * t * t + (1.0f + 3.0f * a - 3.0f * b) * t * t * t;
}

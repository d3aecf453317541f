#pragma once
#include "core/math/vector.h"

struct Camera;

// The smoothing primitives every camera mode uses. Speeds are per frame of
// 1/30 s; the frame factor is CAMERA_FrameFactor(). A negative limit stands
// for -4096 / limit.
void CAMERA_ApproachWithRate(int32_t kind, float* value, float target, float* velocity, float* acceleration,
                             float limit);
void CAMERA_ApproachValue(float* value, float target, float* velocity, float* acceleration, float limit, float divisor);
void CAMERA_ApproachVector(int32_t kind, Vector* value, const Vector& target, Vector* velocity, Vector* acceleration,
                           float limit);
void CAMERA_SpringVector(Vector* value, const Vector& target, Vector* velocity, Vector* acceleration, float limit,
                         float divisor);
// The two scalar forms on angles, taking the shorter way round.
void CAMERA_ApproachAngle(int32_t kind, float* value, float target, float* velocity, float* acceleration, float limit);
void CAMERA_ApproachAngleValue(float* value, float target, float* velocity, float* acceleration, float limit,
                               float divisor);

// [0, 2π]; a - b in [-π, π]; the unsigned shorter distance.
float CAMERA_WrapAngle(float a);
float CAMERA_AngleDifference(float a, float b);
float CAMERA_AngleSpan(float a, float b);
// Wrapped into (-π, π].
float CAMERA_WrapSigned(float a);
void CAMERA_TurnToward(float* angle, float target, float step);
void CAMERA_TurnTowardWrapped(float* angle, float target, float step);
void CAMERA_TurnTowardScaled(float* angle, float target, float step);
// Pitch and yaw looking from one point to the other.
void CAMERA_AnglesBetween(Vector* out, const Vector& from, const Vector& to);
void CAMERA_LookAt(Camera* camera, const Vector& point);
float CAMERA_YawBetween(const Vector& from, const Vector& to);
float CAMERA_ClampYawToRange(const Camera* camera, float yaw, int32_t withMargin);
// The eye at a distance behind the centre along the view's -y.
void CAMERA_OrbitPoint(Vector* out, const Vector& centre, const Vector& angles, float distance);
bool CAMERA_TargetMoved(const Camera* camera);
float CAMERA_BezierEase(float a, float b, float t);

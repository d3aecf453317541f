#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct SplineSet;

// Simple kinematics of instances that physics does not move: their velocity
// and acceleration integrated over a frame factor t (1.0 = one 1/30-second
// frame) by movement code, setting their rotation, playing their intro's
// spline, blending one segment's rotation toward another's, and placing the
// camera behind its target.

// position += v t + (a t) t / 2 and v += a t, all four components; answers
// the velocity.
Vector* INSTANCE_IntegrateMotion(Instance* instance, Vector* position, float t);
// Per axis: an acceleration that has brought the velocity to the target
// stops there.
void INSTANCE_ClampVelocity(Instance* instance, float tx, float ty, float tz);
// 2 d / t² (0 for t = 0); √(2 a h) (0 unless a and h have the same sign).
float INSTANCE_AccelerationToCover(float distance, float time);
float INSTANCE_SpeedToReach(float acceleration, float height);
// Forward is −y of the rotation given (Euler, order z, y, x).
void INSTANCE_SetForwardVelocity(Instance* instance, const Vector& rotation, float speed);
void INSTANCE_SetForwardMotion(Instance* instance, const Vector& rotation, float speed, float acceleration);
// The velocity's x and y from an angle in radians; z is left alone.
void INSTANCE_SetPlanarVelocity(Instance* instance, float angle, float speed);
// The whole velocity along the direction (normalised; a zero direction
// gives none) at the speed.
void INSTANCE_SetVelocityAlong(Instance* instance, const Vector& direction, float speed);
// Integrates into a displacement carried by the segment's current rotation
// (y turned round); z only unless keepHeight.
void INSTANCE_MoveInSegmentFrame(Instance* instance, float t, int32_t segment, int32_t keepHeight);
// Moves by the own motion turned by the rotation's z, the horizontal speed
// capped apart from the part of the carrier's speed beyond the cap, the fall
// held at maxFall.
void INSTANCE_MoveCapped(Instance* instance, const Vector& carrier, float t, float maxHorizontal, float maxFall);
// A bob on water: the phase (4096 per turn) advances with the frame, the
// height follows it when depth is below 0.
void INSTANCE_Bob(Instance* instance, float* phase, float depth, float rate, float amplitude);

void INSTANCE_SetRotation(Instance* instance, const Vector& rotation);
// Starts the playback of the instance's intro spline at birth: from its
// saved record or from the intro's settings.
void INSTANCE_StartSpline(Instance* instance);
// One frame of spline playback (while `splinePlaying` and not `noSpline`).
void INSTANCE_UpdateSplinePlayback(Instance* instance, SplineSet* spline);

// The rotation of the target segment blends toward the source segment's by
// the weight, through a rotation controller of section 0.
struct SegmentBlendRequest {
    Instance* instance;
    int32_t spare1;
    int32_t targetSegment;
    int32_t sourceSegment;
    float blendTime;  // frames
    int32_t spare5;
    float weight;
};
void INSTANCE_ApplySegmentBlend(const SegmentBlendRequest* request);

// The camera's follow step: the camera stands the follow distance behind
// along its own rotation, from the target's position (remembered) or from
// the remembered one.
void CAMERA_PlaceBehindTarget();

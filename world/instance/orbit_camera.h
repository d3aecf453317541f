#pragma once
#include "core/math/vector.h"

struct Camera;

// The orbit of camera mode 6: the eye circles a stored point (or the
// target's position, which then becomes the stored point) at the stored
// distance along the stored rotation, plus a stored offset.
struct WorldOrbit {
    Vector point;
    bool hasPoint;
    Vector rotation;  // pitch, roll, yaw
    float distance;
    Vector offset;
};
extern WorldOrbit g_worldOrbit;

// The loading presentation's orbit: its value is the rotation's pitch
// (radians), with the distance; the point is taken from the target at the
// first frame.
void WORLD_SetOrbit(float orbit, float distance);
void WORLD_OrbitCamera(Camera* camera);

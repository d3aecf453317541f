#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Camera;
struct CollisionFace;
struct CollisionMesh;

// Keeping the eye out of walls: up to five line probes between the focus side
// and the eye side of the view shorten the camera's distance, steer its yaw
// away from walls and, for a target falling beside a wall, look for a free yaw.

constexpr int32_t kCameraProbeCount = 5;
constexpr float kCameraNoLimit = 32767.0f;
// What the camera's probes may hit.
constexpr uint32_t kCameraProbeFlags = 0x30245981;
// CAMERA_FindFreeYaw's answer when no yaw is clearly better.
constexpr int32_t kCameraNoFreeYaw = 0x8001;

struct CameraProbe {
    Vector start;  // focus side
    Vector end;    // eye side
    uint32_t mask;     // which probes run
    uint32_t hitMask;  // bit i: probe i hit
    int32_t nearest;   // -1 none
    int32_t hitCount;
    float distances[kCameraProbeCount];
    float nearestDistance;
    Vector starts[kCameraProbeCount];
    Vector ends[kCameraProbeCount];  // the hit point after a hit
    float initialDistance;
    // The terrain triangle each probe hit, for the wall's edges.
    const CollisionFace* faces[kCameraProbeCount];
    const CollisionMesh* meshes[kCameraProbeCount];
};

// While set, walls never steer the camera.
extern bool g_cameraCollisionOff;

// Non-zero when the view is blocked; updates limitedDistance and the yaw goals.
int32_t CAMERA_CheckCollision(Camera* camera, const Vector& eye, int32_t probeOnly);
void CAMERA_SetupProbe(Camera* camera, CameraProbe* probe, const Vector& eye);
int32_t CAMERA_RunProbes(Camera* camera, CameraProbe* probe, int32_t stopAtFirst, int32_t* hardHit);
int32_t CAMERA_ResolveCollision(CameraProbe* probe, Camera* camera);
void CAMERA_SteerAwayFromWalls(Camera* camera, CameraProbe* probe);
// The smallest and largest yaw, relative to the probe's, at which the probe's
// line clears the hit triangle's corners.
void CAMERA_WallEdgeYaw(const CameraProbe* probe, float* low, float* high, int32_t index);
float CAMERA_SmoothCollisionYaw(float step);
int32_t CAMERA_FindFreeYaw(Camera* camera, float blocked);
// One candidate of the search: true when its probes hit nothing.
bool CAMERA_TryYaw(const Vector& angles, CameraProbe* probe, Camera* camera, float* bestYaw, float* bestDistance);
void CAMERA_NoteCollisionDistance(Camera* camera, float distance);
// The probe record of the last check.
const CameraProbe& CAMERA_LastProbe();

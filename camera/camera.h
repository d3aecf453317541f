#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;

// The game camera, as far as the stream units use it: its position, the
// base camera settings a unit installs, the settings pushed by signals and
// the values a signal hands on.
struct Camera {
    Vector position;
    int32_t mode;
    uint32_t baseSettingsId;  // 0: no base settings
    int32_t baseSettingsValue;
    int32_t transitionTime;
    int32_t yaw;    // 4096 per turn
    int32_t pitch;  // 4096 per turn
    uint32_t flags;
    int32_t pushedCount;  // entries on the settings override stack
    Ptr32<Instance> target;  // null: nothing to follow, nothing to draw
    int32_t modeUnitId;      // the unit that camera mode 4 looks at
    int32_t viewUnitId;      // the unit the camera reports for its view; -1 none
    // The clip window in the 512 by 384 view.
    int32_t clipLeft, clipRight, clipTop, clipBottom;
    Matrix matrix;         // camera to world
    Matrix inverseMatrix;  // world to camera
    Vector previousPosition;
    Vector focusPoint;   // the point instances measure their camera distance from
    Vector focusOffset;  // from the target's position
    float yawValues[3];  // radians: current, target and the follow yaw
    float orbit;
    float distance;          // the follow distance
    Vector rotation;         // Euler angles of the view (order z, y, x)
    uint8_t followTarget;    // placed behind the target's position, else behind the remembered one
    Vector rememberedTarget; // the target's position when the camera last followed it
    // The view: the distance of the projection plane in the 512-wide view
    // (the field of view) and the ramp toward its target, a step per frame;
    // the smallest clip window a unit is drawn through, and the far
    // distance (the units' fog blend sets it every drawn frame).
    float projectionDistance;
    float projectionTarget;
    float projectionStep;
    float clipScale[2];
    float farDistance;
    // The high four bits are set while the camera is under the water
    // surface the player is in.
    uint8_t underWater;
    // The frustum planes through the camera, rebuilt from the clip window:
    // a point p is inside plane c of a matrix when p x matrix gives a
    // positive column c. Columns 0 to 2 of the first are the forward, left
    // and right planes, columns 0 and 1 of the second the top and bottom.
    // Each normal has unit length, so the columns are distances.
    Matrix planes[2];
};

// In static storage, below 4 GB: level code is handed its address.
extern Camera g_camera;

// Clears the camera, sets its defaults and enters the start mode.
void CAMERA_Init(Camera* camera);
// The per-frame camera, then its view matrices and clip planes (from the
// clip window, the camera matrix and the position). The second form also
// keeps a copy of the planes.
void CAMERA_Update(Camera* camera);
void CAMERA_BuildViewMatrices(Camera* camera);
void CAMERA_UpdateFrustum(Camera* camera);
void CAMERA_UpdateFrustumAndSave(Camera* camera);
// Whether a sphere lies (at least partly) inside the frustum and the far
// distance.
bool CAMERA_SphereVisible(float x, float y, float z, float radius, const Camera* camera);
// The unit the camera reports for its view, -1 when it reports none.
int32_t CAMERA_GetViewUnitId(const Camera* camera);

constexpr int kCameraSettingsStackSize = 32;
constexpr uint8_t kCameraUnderWaterBits = 0xF0;

// Pushes the camera settings with that DTPData id and key onto the override
// stack; answers the mode after the push, 0 for data id 0.
int32_t CAMERA_PushSettingsById(uint32_t dataId, int32_t key, int32_t mode, int32_t value);
// Removes the entry of that id and key; false when it was not on the stack.
bool CAMERA_PopSettingsById(uint32_t dataId, int32_t key);
// Empties the override stack and rebuilds the settings.
void CAMERA_ResetSettingsStack();
// The base settings record by DTPData id; an id or value of 0 clears them.
void CAMERA_SetBaseSettingsById(uint32_t dataId, Camera* camera, int32_t value);
// Save and restore parts of the camera: 1 distance, 2 pitch, 4 yaw, 0x100 the
// full mode state.
void CAMERA_SaveSettings(uint32_t flags);
void CAMERA_RestoreSettings(uint32_t flags);
// Moves the camera's anchored entries that belong to the unit by an offset.
void CAMERA_MoveAnchored(Camera* camera, const Vector& offset, int32_t unitId);
void CAMERA_SetMode(Camera* camera, int32_t mode);
void CAMERA_SetTransitionTime(Camera* camera, int32_t frames);
void CAMERA_SetYaw(Camera* camera, int32_t yaw);
void CAMERA_SetPitch(Camera* camera, int32_t pitch);
void CAMERA_ShakeWithRumble(int32_t strength, int32_t length);
void CAMERA_SetFlags(Camera* camera, uint32_t flags);
void CAMERA_ClearFlags(Camera* camera, uint32_t flags);
// A new follow target.
void CAMERA_SetTarget(Camera* camera, Instance* instance);
// Turns the camera behind its target (a dead zone of 30 degrees).
void CAMERA_CenterBehindTarget(Camera* camera);
// Sets the projection distance at once and stops its ramp.
void CAMERA_SetProjectionDistance(Camera* camera, float distance);
// The free camera's step, run instead of the instance pass while the
// tracker's flag 0x1000 is set.
void CAMERA_FollowTarget(Camera* camera, Instance* player);

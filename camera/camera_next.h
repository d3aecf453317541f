#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Camera;
struct Instance;

// The camera's marker cameras, player-attached views, collision, shake and
// lens effects. Until they are built: the camera never collides, the lens
// does not stretch, the eye is not shaken and the marker and player views
// keep the camera where it is.

// The collision state for an eye point; the allowed distance goes to
// limitedDistance (32767 while nothing collides).
int32_t CAMERA_CheckCollision(Camera* camera, const Vector& eye);
// The factor of the eye's distance.
float CAMERA_UpdateLensEffect(Camera* camera);
// viewPoint from position and the shake.
void CAMERA_ApplyShakeOffset(Camera* camera);
// The handlers of modes 3, 4, 5, 13 and 14.
void CAMERA_FollowUpdate(Camera* camera);
void CAMERA_PathCameraUpdate(Camera* camera);
void CAMERA_LookModeUpdate(Camera* camera);
void CAMERA_AimModeUpdate(Camera* camera);
void CAMERA_HeldObjectUpdate(Camera* camera);
// The aim view's stick input.
void CAMERA_AimInput(Camera* camera);
// The marker track's camera point for the target; false without a track.
bool CAMERA_TrackFocus(Camera* camera, Vector* out);
// The marker block becomes the active spline parameters of modes 3 and 4.
void CAMERA_TakeMarkerSplines(Camera* camera);
// desiredFocus from an instance for the look view.
void CAMERA_SetFocusFromInstance(Camera* camera, Instance* instance);
// Shakes the camera and rumbles the pad.
void CAMERA_ShakeWithRumble(int32_t strength, int32_t length);
// A camera marker waiting for the next update: loads it into the marker
// block; false when nothing waits.
bool CAMERA_LoadPendingMarker(Camera* camera);

/*
 * Gives the camera steps neutral results: a few bodies write a plain value into the Camera, and
 * the others do nothing or return a constant.
 */
#include "camera/camera_next.h"

#include "camera/camera.h"
#include "world/instance/instance.h"

namespace {

constexpr float kNoCollision = 32767.0f;

}  // namespace

int32_t CAMERA_CheckCollision(Camera* camera, const Vector&) {
    // Rewritten on each call, whatever the eye point, so no earlier limit persists.
    camera->limitedDistance = kNoCollision;
    return 0;
}

float CAMERA_UpdateLensEffect(Camera*) {
    // As a factor, 1.0 leaves the distance unchanged.
    return 1.0f;
}

void CAMERA_ApplyShakeOffset(Camera* camera) {
    camera->viewPoint = camera->position;
}

void CAMERA_FollowUpdate(Camera*) {
}

void CAMERA_PathCameraUpdate(Camera*) {
}

void CAMERA_LookModeUpdate(Camera*) {
}

void CAMERA_AimModeUpdate(Camera*) {
}

void CAMERA_HeldObjectUpdate(Camera*) {
}

void CAMERA_AimInput(Camera*) {
}

bool CAMERA_TrackFocus(Camera*, Vector*) {
    return false;
}

void CAMERA_TakeMarkerSplines(Camera*) {
}

void CAMERA_SetFocusFromInstance(Camera* camera, Instance* instance) {
    // The instance must not be null.
    camera->desiredFocus = instance->position;
}

void CAMERA_ShakeWithRumble(int32_t, int32_t) {
}

bool CAMERA_LoadPendingMarker(Camera*) {
    return false;
}

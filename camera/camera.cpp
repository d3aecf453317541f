#include "camera/camera.h"

#include <cstring>

Camera g_camera;

namespace {

struct PushedSettings {
    uint32_t dataId;
    int32_t key;
};

PushedSettings s_stack[kCameraSettingsStackSize];

}  // namespace

// Until the camera's settings records exist, pushing keeps only the stack of
// ids and keys; the mode asked for is the mode after the push.
int32_t CAMERA_PushSettingsById(uint32_t dataId, int32_t key, int32_t mode, int32_t) {
    if (dataId == 0) return 0;
    for (int32_t i = 0; i < g_camera.pushedCount; ++i)
        if (s_stack[i].dataId == dataId && s_stack[i].key == key) return mode;
    if (g_camera.pushedCount == kCameraSettingsStackSize) return mode;
    s_stack[g_camera.pushedCount++] = {dataId, key};
    return mode;
}

bool CAMERA_PopSettingsById(uint32_t dataId, int32_t key) {
    for (int32_t i = 0; i < g_camera.pushedCount; ++i) {
        if (s_stack[i].dataId != dataId || s_stack[i].key != key) continue;
        memmove(&s_stack[i], &s_stack[i + 1], sizeof(PushedSettings) * size_t(g_camera.pushedCount - i - 1));
        --g_camera.pushedCount;
        return true;
    }
    return false;
}

void CAMERA_SetBaseSettingsById(uint32_t dataId, Camera* camera, int32_t value) {
    const bool clear = dataId == 0 || value == 0;
    camera->baseSettingsId = clear ? 0 : dataId;
    camera->baseSettingsValue = clear ? 0 : value;
}

void CAMERA_SaveSettings(uint32_t) {}

void CAMERA_RestoreSettings(uint32_t) {}

// The camera has no anchored entries yet.
void CAMERA_MoveAnchored(Camera*, const Vector&, int32_t) {}

void CAMERA_SetMode(Camera* camera, int32_t mode) {
    camera->mode = mode;
}

void CAMERA_SetTransitionTime(Camera* camera, int32_t frames) {
    camera->transitionTime = frames;
}

void CAMERA_SetYaw(Camera* camera, int32_t yaw) {
    camera->yaw = yaw;
}

void CAMERA_SetPitch(Camera* camera, int32_t pitch) {
    camera->pitch = pitch;
}

void CAMERA_ShakeWithRumble(int32_t, int32_t) {}

void CAMERA_SetFlags(Camera* camera, uint32_t flags) {
    camera->flags |= flags;
}

void CAMERA_ClearFlags(Camera* camera, uint32_t flags) {
    camera->flags &= ~flags;
}

#include "camera/camera.h"

#include <cstring>

#include "core/trace/call_record.h"

Camera g_camera;

namespace {

struct PushedSettings {
    uint32_t dataId;
    int32_t key;
};

PushedSettings s_stack[kCameraSettingsStackSize];

constexpr int32_t kStartMode = 0;
constexpr float kDefaultProjectionDistance = 512.0f;

}  // namespace

// The camera's modes come with the camera; until then it keeps its record and
// looks through the whole 512 by 384 view.
void CAMERA_Init(Camera* camera) {
    TRACE_NoteCall("CAMERA_Init");
    memset(static_cast<void*>(camera), 0, sizeof *camera);
    if (camera == &g_camera) memset(s_stack, 0, sizeof s_stack);
    camera->mode = kStartMode;
    camera->viewUnitId = -1;
    camera->clipRight = 512;
    camera->clipBottom = 384;
    camera->matrix = MATH_IdentityMatrix;
    camera->inverseMatrix = MATH_IdentityMatrix;
    camera->projectionDistance = kDefaultProjectionDistance;
}

void CAMERA_Update(Camera*) {
    TRACE_NoteCall("CAMERA_Update");
}

void CAMERA_BuildViewMatrices(Camera*) {
    TRACE_NoteCall("CAMERA_BuildViewMatrices");
}

void CAMERA_UpdateFrustum(Camera*) {
    TRACE_NoteCall("CAMERA_UpdateFrustum");
}

void CAMERA_UpdateFrustumAndSave(Camera*) {
    TRACE_NoteCall("CAMERA_UpdateFrustumAndSave");
}

int32_t CAMERA_GetViewUnitId(const Camera* camera) {
    return camera->viewUnitId;
}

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

void CAMERA_SetTarget(Camera* camera, Instance* instance) {
    TRACE_NoteCall("CAMERA_SetTarget");
    camera->target = instance;
}

void CAMERA_FollowTarget(Camera*, Instance*) {
    TRACE_NoteCall("CAMERA_FollowTarget");
}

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
// At 512 a distance in the view comes out unscaled.
constexpr float kStartProjectionDistance = 512.0f;
// Until the first fog blend of a drawn frame sets it.
constexpr float kStartFarDistance = 10000.0f;

// The view is 512 by 384; the planes are made in the 448-high drawing space
// that portals are projected into.
constexpr float kViewCentreX = 256.0f;
constexpr float kViewCentreY = 224.0f;
constexpr float kViewToDrawing = 448.0f / 384.0f;

// A plane through the camera with a normal given in the view (x right, y
// down, z forward), turned into the world by the camera matrix.
void SetPlane(Matrix* planes, int column, const Camera& camera, Vector normal) {
    normal.Normalize();
    Vector world;
    camera.matrix.MulDirection(&world, normal);
    planes->m[0][column] = world.x;
    planes->m[1][column] = world.y;
    planes->m[2][column] = world.z;
    planes->m[3][column] = -(world.x * camera.position.x + world.y * camera.position.y + world.z * camera.position.z);
}

void BuildFrustum(Camera* camera) {
    const float d = camera->projectionDistance;
    const float left = float(camera->clipLeft) - kViewCentreX;
    const float right = float(camera->clipRight) - kViewCentreX;
    const float top = float(camera->clipTop) * kViewToDrawing - kViewCentreY;
    const float bottom = float(camera->clipBottom) * kViewToDrawing - kViewCentreY;
    camera->planes[0] = Matrix{};
    camera->planes[1] = Matrix{};
    SetPlane(&camera->planes[0], 0, *camera, Vector(0.0f, 0.0f, 1.0f));
    SetPlane(&camera->planes[0], 1, *camera, Vector(d, 0.0f, -left));
    SetPlane(&camera->planes[0], 2, *camera, Vector(-d, 0.0f, right));
    SetPlane(&camera->planes[1], 0, *camera, Vector(0.0f, d, -top));
    SetPlane(&camera->planes[1], 1, *camera, Vector(0.0f, -d, bottom));
}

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
    camera->projectionDistance = kStartProjectionDistance;
    camera->clipScale[0] = camera->clipScale[1] = 1.0f;
    camera->farDistance = kStartFarDistance;
    BuildFrustum(camera);
}

void CAMERA_Update(Camera*) {
    TRACE_NoteCall("CAMERA_Update");
}

void CAMERA_BuildViewMatrices(Camera*) {
    TRACE_NoteCall("CAMERA_BuildViewMatrices");
}

void CAMERA_UpdateFrustum(Camera* camera) {
    TRACE_NoteCall("CAMERA_UpdateFrustum");
    BuildFrustum(camera);
}

// The saved copy is the renderer's; nothing keeps it yet.
void CAMERA_UpdateFrustumAndSave(Camera* camera) {
    TRACE_NoteCall("CAMERA_UpdateFrustumAndSave");
    BuildFrustum(camera);
}

bool CAMERA_SphereVisible(float x, float y, float z, float radius, const Camera* camera) {
    Vector p, q;
    const Vector centre(x, y, z);
    camera->planes[0].MulPoint(&p, centre);
    camera->planes[1].MulPoint(&q, centre);
    return p.x > -radius && p.x < radius + camera->farDistance && p.y > -radius && p.z > -radius && q.x > -radius &&
           q.y > -radius;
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

void CAMERA_ResetSettingsStack() {
    TRACE_NoteCall("CAMERA_ResetSettingsStack");
    memset(s_stack, 0, sizeof s_stack);
    g_camera.pushedCount = 0;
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

void CAMERA_CenterBehindTarget(Camera*) {
    TRACE_NoteCall("CAMERA_CenterBehindTarget");
}

void CAMERA_SetProjectionDistance(Camera* camera, float distance) {
    camera->projectionDistance = distance;
    camera->projectionStep = 0.0f;
}

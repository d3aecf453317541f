/*
 * Turns a camera's rotation, eye and projection into matrices and frustum planes. A projection
 * call stores scale and distance, then CAMERA_RebuildView builds the world-to-view matrix, inverts
 * it, and uses the inverse to place five planes in world space for CAMERA_SphereInFrustum. The
 * results are kept in the Camera, so a change of position, rotation or scale shows only after a
 * rebuild. View axes are x right, y down and z into the picture, with points as row vectors.
 */
#include <cmath>
#include <initializer_list>

#include "camera/camera.h"
#include "core/math/projection.h"
#include "core/trace/call_record.h"
#include "render/port/port.h"
#include "world/game_tracker.h"

namespace {

// While the game's free camera runs, the view is the free camera's.
constexpr uint32_t kFreeCameraFlags = 0x8 | 0x80000;

// The view's 384 lines fill the 448-line drawing space.
constexpr float kViewToDrawing = 448.0f / 384.0f;
constexpr float kWideScale = 0.75f;
constexpr float kWide1610Scale = 0.8333333f;

// Turns world (z up) into view axes: a row (x, y, z) gives (x, -z, y).
constexpr Matrix kViewAxes{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};

// Gives the matrix the translation that sends `eye` to the origin, by passing the negated eye
// through the matrix's own axes. Scaling must be in the matrix before this call, or the
// translation would miss it.
void Translate(Matrix* m, const Vector& eye) {
    Vector t;
    MATH_TransformDirection(&t, *m, Vector(-eye.x, -eye.y, -eye.z));
    m->SetTranslation(t);
}

Vector Cross(const Vector& a, const Vector& b) {
    Vector c(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    c.Normalize();
    c.w = 0.0f;
    return c;
}

// Turns a view-space normal to world space and stores it as a column, with minus its dot product
// with the camera position in row 3. Point times column is then the signed distance from a plane
// through the camera. viewToWorld must already match the current rotation.
void SetColumn(Matrix* m, int column, const Vector& viewNormal, const Camera& camera) {
    Vector n;
    MATH_TransformDirection(&n, camera.viewToWorld, viewNormal);
    m->m[0][column] = n.x;
    m->m[1][column] = n.y;
    m->m[2][column] = n.z;
    m->m[3][column] = -(n.x * camera.position.x + n.y * camera.position.y + n.z * camera.position.z);
}

// Scales and distance are stored before CAMERA_RebuildView because the matrices and the frustum
// are computed from them.
void ApplyProjectionScaled(Camera* camera, float distance, float scaleX) {
    camera->scaleY = 1.0f;
    camera->scaleX = scaleX;
    camera->scaleXCopy = scaleX;
    camera->aspect = 1.3333334f;
    camera->projectionDistance = distance;
    CAMERA_RebuildView(camera);
    MATH_SetProjectionDistance(distance);
}

void Shift(Vector* v, const Vector& offset) {
    v->x += offset.x;
    v->y += offset.y;
    v->z += offset.z;
}

}  // namespace

namespace {

void BuildMatrices(Camera* camera) {
    Vector rotation = camera->rotation;
    Vector viewEye = camera->viewPoint;
    Vector basisEye = camera->position;
    // The free pose replaces the rotation and both eyes. The position is overwritten too, because
    // SetColumn measures the planes from it.
    if (g_gameTracker.gameFlags & kFreeCameraFlags) {
        rotation = camera->freeRotation;
        camera->savedPosition = camera->position;
        camera->position = camera->freePosition;
        viewEye = basisEye = camera->freePosition;
    }
    Matrix r;
    // Negated angles in the reversed axis order undo the camera's rotation; kViewAxes is then
    // applied on top of that.
    r.FromEulerZYX(Vector(-rotation.x, -rotation.y, -rotation.z));
    MATH_MatrixMultiply(&camera->worldToView, kViewAxes, r);
    camera->worldToScreen = camera->worldToView;
    for (int i = 0; i < 3; ++i) {
        camera->worldToScreen.m[i][0] *= camera->scaleX;
        camera->worldToScreen.m[i][1] *= kViewToDrawing * camera->scaleY;
    }
    // screenBasis shares the scaled axes but is measured from position, while the other two
    // matrices use viewPoint.
    camera->screenBasis = MATH_IdentityMatrix;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) camera->screenBasis.m[i][j] = camera->worldToScreen.m[i][j];
    Translate(&camera->worldToScreen, viewEye);
    Translate(&camera->worldToView, viewEye);
    Translate(&camera->screenBasis, basisEye);
    camera->screenBasis.m[3][3] = 1.0f;
}

}  // namespace

namespace {

void BuildFrustum(Camera* camera) {
    const float d = camera->projectionDistance;
    const float sx = camera->scaleX != 0.0f ? camera->scaleX : 1.0f;
    const float sy = camera->scaleY != 0.0f ? camera->scaleY : 1.0f;
    // Edges are taken from the view's centre (256, 192) and divided by the scale, so a smaller
    // scale widens the frustum: a left edge of 0 at scaleX 0.75 gives -256 / 0.75 = -341.3.
    const float left = (camera->viewLeft - 256.0f) / sx, right = (camera->viewRight - 256.0f) / sx;
    const float top = (camera->viewTop - 192.0f) / sy, bottom = (camera->viewBottom - 192.0f) / sy;
    const Vector lt(left, top, d), rt(right, top, d), lb(left, bottom, d), rb(right, bottom, d);
    camera->viewForward = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    // The corner order makes the normals point into the frustum; swapping two arguments would turn
    // a plane inside out. With lt (-256, -192, d) and rt (256, -192, d) the normal lies along (0,
    // d, 192), positive below the top edge. The four planes are top, left, right and bottom.
    camera->sidePlanes[0] = Cross(lt, rt);
    camera->sidePlanes[1] = Cross(lb, lt);
    camera->sidePlanes[2] = Cross(rt, rb);
    camera->sidePlanes[3] = Cross(rb, lb);
    camera->frustumA = MATH_IdentityMatrix;
    camera->frustumB = MATH_IdentityMatrix;
    SetColumn(&camera->frustumA, 0, camera->viewForward, *camera);
    SetColumn(&camera->frustumA, 1, camera->sidePlanes[0], *camera);
    SetColumn(&camera->frustumA, 2, camera->sidePlanes[1], *camera);
    SetColumn(&camera->frustumB, 0, camera->sidePlanes[2], *camera);
    SetColumn(&camera->frustumB, 1, camera->sidePlanes[3], *camera);
}

}  // namespace

// Leaves viewToWorld and the frustum as they were; CAMERA_RebuildView refreshes them together.
void CAMERA_BuildViewMatrices(Camera* camera) {
    TRACE_NoteCall("CAMERA_BuildViewMatrices");
    BuildMatrices(camera);
}

void CAMERA_UpdateFrustum(Camera* camera) {
    TRACE_NoteCall("CAMERA_UpdateFrustum");
    BuildFrustum(camera);
}

void CAMERA_UpdateFrustumAndSave(Camera* camera) {
    TRACE_NoteCall("CAMERA_UpdateFrustumAndSave");
    BuildFrustum(camera);
    camera->savedFrustum[0] = camera->frustumA;
    camera->savedFrustum[1] = camera->frustumB;
}

// The order matters: the inverse comes from the new worldToView, and BuildFrustum turns its planes
// to world space with that inverse.
void CAMERA_RebuildView(Camera* camera) {
    BuildMatrices(camera);
    MATH_InvertTransform(&camera->viewToWorld, camera->worldToView);
    BuildFrustum(camera);
}

void CAMERA_ApplyProjection(Camera* camera, float distance) {
    float scaleX = 1.0f;
    // The factor is the ratio of the aspects: 4:3 over 16:9 is 0.75, and 4:3 over 16:10 is 0.8333.
    if (GFX_GetWidescreenMode()) scaleX = GFX_GetWidescreen1610() ? kWide1610Scale : kWideScale;
    ApplyProjectionScaled(camera, distance, scaleX);
}

// The target becomes the distance just applied and the rate zero, so no change is left pending.
void CAMERA_SetProjectionDistance(Camera* camera, float distance) {
    CAMERA_ApplyProjection(camera, distance);
    camera->projectionTarget = distance;
    camera->projectionRate = 0.0f;
}

// Records the goal only; the matrices keep the present projection until a distance is applied.
void CAMERA_SetProjectionTarget(Camera* camera, float distance, float rate) {
    camera->projectionTarget = distance;
    camera->projectionRate = rate;
}

void CAMERA_ApplyProjectionFullAspect(Camera* camera, float distance) {
    ApplyProjectionScaled(camera, distance, 1.0f);
}

void CAMERA_Relocate(Camera* camera, const Vector& offset, int32_t force) {
    // A camera in path mode stays put unless `force` is nonzero.
    if (!force && camera->mode == CAMERA_MODE_PATH) return;
    for (Vector* v : {&camera->position, &camera->viewPoint, &camera->focus, &camera->desiredPosition,
                      &camera->desiredFocus, &camera->targetPosition, &camera->freePosition, &camera->markerAnchor})
        Shift(v, offset);
    for (CameraMarkerBlock* block : {&camera->marker, &camera->deferredMarker})
        for (CameraPointSet& set : block->sets)
            for (Vector& p : set.points) Shift(&p, offset);
    for (CameraPointSet& set : camera->sets)
        for (Vector& p : set.points) Shift(&p, offset);
    g_cameraModule.lowestFocusHeight += offset.z;
    for (Vector& p : camera->slopePositions) Shift(&p, offset);
    // The matrices and plane distances still hold the old positions, so they are rebuilt last.
    CAMERA_RebuildView(camera);
}

// The column form gives each plane's distance by one row of products; a
// sphere is out at the first plane it lies wholly behind.
bool CAMERA_SphereInFrustum(const Vector& centre, float radius, const Camera* camera) {
    const float x = centre.x, y = centre.y, z = centre.z;
    auto distance = [x, y, z](const Matrix& m, int c) {
        return x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    };
    const Matrix& a = camera->frustumA;
    const float near = distance(a, 0);
    // With radius 50 and farDistance 1000, depths between -50 and 1050 pass. The negated
    // comparisons also reject a depth that is not a number.
    if (!(near > -radius && near < radius + camera->farDistance)) return false;
    if (!(distance(a, 1) > -radius) || !(distance(a, 2) > -radius)) return false;
    const Matrix& b = camera->frustumB;
    return distance(b, 0) > -radius && distance(b, 1) > -radius;
}

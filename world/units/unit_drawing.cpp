/*
 * Works out which units the camera sees through the current unit's portals, then draws them.
 * STREAM_UpdatePortalVisibility leaves its result in the slots of g_streamUnits: a clip rectangle
 * and a visibility, 0 for unseen, 1 for seen through that rectangle, 2 for whole-view groups only.
 * STREAM_DrawVisibleUnits reads both, so the portal pass has to run first. Rectangles grow by
 * clipping portal triangles to the camera's frustum and projecting what remains. The draw narrows
 * the shared camera's window unit by unit and restores it before instances and shadows.
 */
#include "world/units/unit_drawing.h"

#include <algorithm>

#include "anim/shadow_projector.h"
#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "render/port/projected_shadows.h"
#include "render/port/terrain_draw.h"
#include "render/port/unit_instances.h"
#include "world/game_tracker.h"
#include "world/instance/draw_list.h"
#include "world/units/stream_unit.h"

namespace {

constexpr int32_t kDrawingWidth = 512;
constexpr int32_t kDrawingHeight = 448;
constexpr int32_t kViewHeight = 384;
constexpr float kCentreX = 256.0f;
constexpr float kCentreY = 224.0f;
// Projections this far out are clamped to the screen anyway; the bound keeps
// the conversion to an integer defined.
constexpr float kProjectionBound = 1.0e6f;
constexpr uint32_t kDebugSkipDrawUnit = 0x8000;

// A triangle cut by five planes has at most eight corners.
constexpr int kClipVertexCapacity = 16;

// The planes are stored as matrix columns and pass through the eye, so three components are enough
// and no plane offset is added. The clipping needs only the sign of a result and the ratio of two,
// so a column need not have length 1.
float PlaneDistance(const Matrix& planes, int column, const Vector& p, const Vector& eye) {
    return (p.x - eye.x) * planes.m[0][column] + (p.y - eye.y) * planes.m[1][column] +
           (p.z - eye.z) * planes.m[2][column];
}

// Extrapolates away from `to`, so a point between the two needs a t from -1 to 0. With distances 3
// and -1, ClipAgainst passes 3 / -4 = -0.75, which is three quarters of the way to `to`.
Vector Along(const Vector& from, const Vector& to, float t) {
    return Vector(from.x + (from.x - to.x) * t, from.y + (from.y - to.y) * t, from.z + (from.z - to.z) * t);
}

// Sutherland-Hodgman against one plane, keeping the side where the distance
// is positive.
int ClipAgainst(const Matrix& planes, int column, const Vector& eye, const Vector* in, int count, Vector* out) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const Vector& current = in[i];
        const Vector& next = in[(i + 1) % count];
        const float a = PlaneDistance(planes, column, current, eye);
        const float b = PlaneDistance(planes, column, next, eye);
        // In both crossing cases one distance is positive and the other is not, so the divisor is
        // never zero. A corner exactly on the plane counts as outside, but the crossing from an
        // inside neighbour lands on that corner and so keeps it.
        if (a > 0.0f && b <= 0.0f) {
            out[n++] = current;
            out[n++] = Along(current, next, a / (b - a));
        } else if (a <= 0.0f && b > 0.0f) {
            out[n++] = Along(next, current, b / (a - b));
        } else if (a > 0.0f) {
            out[n++] = current;
        }
    }
    return n;
}

int32_t Truncate(float value) {
    return int32_t(std::clamp(value, -kProjectionBound, kProjectionBound));
}

void SetClipWindow(Camera* camera, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    camera->viewLeft = float(left);
    camera->viewRight = float(right);
    camera->viewTop = float(top);
    camera->viewBottom = float(bottom);
}

bool IsLoadedAndReady(const StreamUnit& slot) {
    return slot.data && slot.state == UNITSTATE_LOADED && (slot.flags & UNITFLAG_READY);
}

// Reads slot.data without a test, so IsLoadedAndReady has to come first. Disabled groups count
// here too; the draw leaves them out.
bool HasWholeViewGroup(const StreamUnit& slot) {
    const UnitGeometry* geometry = slot.data->geometry;
    for (int32_t g = 0; geometry && g < geometry->groupCount; ++g)
        if (geometry->groups[g].flags & kGroupWholeView) return true;
    return false;
}

bool IsDrawnGroup(const GeometryGroup& group) {
    return !(group.flags & (kGroupDisabledA | kGroupNeverDrawn));
}

// Debug flag 0x8000 leaves out the unit the camera is in.
bool SkipsDrawing(const StreamUnit* slot) {
    const GameTracker& tracker = g_gameTracker;
    return (tracker.debugFlags & kDebugSkipDrawUnit) && slot->data == tracker.drawUnitData;
}

}  // namespace

void STREAM_UpdatePortalVisibility(StreamUnit* current) {
    TRACE_NoteCall("STREAM_UpdatePortalVisibility");
    for (StreamUnit& slot : g_streamUnits) {
        // An inside-out rectangle: in corner form left is 512, top 448, right and bottom 0. The
        // first projected point on the screen therefore sets all four sides, and a rectangle no
        // point reaches keeps a negative size.
        slot.clipRect[0] = kDrawingWidth;
        slot.clipRect[1] = kDrawingHeight;
        slot.clipRect[2] = -kDrawingWidth;
        slot.clipRect[3] = -kDrawingHeight;
        slot.visibility = 0;
        slot.portalPassValue = 0;
    }
    if (!current) return;
    current->visibility = 1;
    current->clipRect[0] = 0;
    current->clipRect[1] = 0;
    current->clipRect[2] = kDrawingWidth;
    current->clipRect[3] = kDrawingHeight;
    const UnitGeometry* geometry = current->data ? current->data->geometry.Get() : nullptr;
    // Goes one portal deep: the portals of the units behind are not followed. Several portals may
    // lead to the same unit; they widen one rectangle, and the results are or-ed so that a later
    // unseen portal does not hide it again.
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p) {
        const StreamPortal& portal = geometry->portals[p];
        StreamUnit* destination = portal.destSlot;
        if (!destination || !IsLoadedAndReady(*destination)) continue;
        destination->visibility |= STREAM_ClipPortal(&portal, destination->clipRect, &g_camera);
    }
    // Runs after the portals so that a unit already seen keeps its 1 and its clip rectangle; only
    // the unseen ones fall back to their whole-view groups.
    for (StreamUnit& slot : g_streamUnits)
        if (slot.visibility == 0 && IsLoadedAndReady(slot) && HasWholeViewGroup(slot)) slot.visibility = 2;
}

int32_t STREAM_ClipPortal(const StreamPortal* portal, int16_t rect[4], const Camera* camera) {
    const Vector& eye = camera->position;
    const Vector* c = portal->corners;
    // Positive when the eye is on the side the normal points to, zero when it lies in the portal's
    // plane.
    const float s = -((c[0].x - eye.x) * portal->normal.x + (c[0].y - eye.y) * portal->normal.y +
                      (c[0].z - eye.z) * portal->normal.z);
    if (s < 0.0f) return 0;
    ClipRect r{rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]};
    // The corners run round the portal, so these two triangles share the diagonal from corner 1 to
    // corner 3 and cover it without a gap.
    const Vector first[3] = {c[0], c[1], c[3]};
    const Vector second[3] = {c[1], c[2], c[3]};
    STREAM_ClipTriangleToRect(first, &r, camera);
    STREAM_ClipTriangleToRect(second, &r, camera);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, kDrawingWidth);
    r.bottom = std::min(r.bottom, kDrawingHeight);
    int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    // Seen edge-on the portal has no width: it opens to the right side.
    if (s == 0.0f && width == 0) width = kDrawingWidth - r.left;
    rect[0] = int16_t(r.left);
    rect[1] = int16_t(r.top);
    rect[2] = int16_t(width);
    rect[3] = int16_t(height);
    return width > 0 && height > 0 ? 1 : 0;
}

void STREAM_ClipTriangleToRect(const Vector triangle[3], ClipRect* rect, const Camera* camera) {
    // The buffers swap roles after each plane, and `in` names the one holding the latest polygon.
    // If a plane cuts everything away, the rectangle is left as it was.
    Vector buffers[2][kClipVertexCapacity];
    std::copy(triangle, triangle + 3, buffers[0]);
    int count = 3;
    int in = 0;
    const int planes[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    for (const auto& plane : planes) {
        count = ClipAgainst(plane[0] ? camera->frustumB : camera->frustumA, plane[1], camera->position, buffers[in],
                            count, buffers[1 - in]);
        in = 1 - in;
        if (count == 0) return;
    }
    for (int i = 0; i < count; ++i) STREAM_ExtendClipRect(buffers[in][i], rect, camera);
}

void STREAM_ExtendClipRect(const Vector& point, ClipRect* rect, const Camera* camera) {
    Vector view;
    camera->worldToView.MulPoint(&view, point);
    if (view.z <= 0.0f) return;
    // With a projection distance of 500, the view point (10, -5, 100) gives k = 5 and lands at
    // (306, 199).
    const float k = camera->projectionDistance / view.z;
    const int32_t sx = Truncate(view.x * k + kCentreX);
    const int32_t sy = Truncate(view.y * k + kCentreY);
    rect->left = std::min(rect->left, sx);
    rect->right = std::max(rect->right, sx);
    rect->top = std::min(rect->top, sy);
    rect->bottom = std::max(rect->bottom, sy);
}

void STREAM_DrawVisibleUnits(StreamUnit*) {
    TRACE_NoteCall("STREAM_DrawVisibleUnits");
    Camera* camera = &g_camera;
    for (StreamUnit& slot : g_streamUnits) {
        if (!(slot.flags & UNITFLAG_READY) || slot.hidden) continue;
        if (slot.visibility == 1) {
            // Clip rectangles are 448 high but the camera window is 384, so y 224 becomes 192. The
            // multiplication has to come first: in integers, dividing first would turn any y below
            // 448 into 0.
            const int32_t x = slot.clipRect[0], y = slot.clipRect[1];
            SetClipWindow(camera, x, x + slot.clipRect[2], y * kViewHeight / kDrawingHeight,
                          (y + slot.clipRect[3]) * kViewHeight / kDrawingHeight);
            // A window smaller than the camera's scale either way is not drawn. It stays set
            // without a rebuilt frustum until the next drawn unit or the reset after the loop
            // replaces it.
            if (camera->viewRight - camera->viewLeft >= camera->scaleX &&
                camera->viewBottom - camera->viewTop >= camera->scaleY) {
                CAMERA_UpdateFrustum(camera);
                STREAM_DrawUnit(&slot);
            }
        } else if (slot.visibility == 2) {
            SetClipWindow(camera, 0, kDrawingWidth, 0, kViewHeight);
            CAMERA_UpdateFrustum(camera);
            STREAM_DrawUnitFullView(&slot);
        }
    }
    // The instances were collected from several units, so they must not be drawn with the window
    // of whichever unit came last.
    SetClipWindow(camera, 0, kDrawingWidth, 0, kViewHeight);
    CAMERA_UpdateFrustum(camera);
    INSTANCE_DrawList();
    GFX_DrawUnitShadows(g_shadowProjectorList);
}

void STREAM_DrawUnit(StreamUnit* slot) {
    if (SkipsDrawing(slot)) return;
    GameTracker& tracker = g_gameTracker;
    // Marking and collecting come before the geometry test, so a unit without geometry still has
    // its instances collected.
    slot->passMark = tracker.drawCount;
    STREAM_CollectUnitInstances(slot);
    UnitGeometry* geometry = slot->data->geometry;
    if (!geometry) return;
    GFX_DrawUnitRecords(geometry, &g_camera);
    const bool inside = slot->data == tracker.drawUnitData;
    for (int32_t g = 0; g < geometry->groupCount; ++g) {
        GeometryGroup& group = geometry->groups[g];
        if (!IsDrawnGroup(group)) continue;
        if (group.flags & kGroupFollowsCamera) {
            if (!inside) continue;
            // Rebuilt from the offset on each draw, so camera movement does not add up. The result
            // is written into the loaded group itself.
            group.position = group.offset;
            group.position.Add(g_camera.position);
        }
        GFX_DrawUnitGroup(geometry, &group);
    }
}

// Collects no instances and draws no unit records, unlike STREAM_DrawUnit.
void STREAM_DrawUnitFullView(StreamUnit* slot) {
    if (SkipsDrawing(slot)) return;
    slot->passMark = g_gameTracker.drawCount;
    UnitGeometry* geometry = slot->data->geometry;
    for (int32_t g = 0; geometry && g < geometry->groupCount; ++g) {
        GeometryGroup& group = geometry->groups[g];
        if ((group.flags & kGroupWholeView) && IsDrawnGroup(group)) GFX_DrawUnitGroup(geometry, &group);
    }
}

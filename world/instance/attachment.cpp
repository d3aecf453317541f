/*
 * Keeps the tree of attached instances and converts positions and rotations between the world and
 * the frames of segments or placements. Attaching refuses loops, links the child at the head of
 * its parent's list and makes its scale relative; detaching unlinks it, multiplies the scale back
 * and gives it the rotation it hung on. The variants that hang a child on a new point first work
 * out its offset and rotation in a segment's frame, add that point to the parent, and then attach
 * to it. The parent is notified by message when children come and go.
 */
#include "world/instance/attachment.h"

#include <cstdio>

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "platform/host/host.h"
#include "player/player.h"
#include "player/player_probes.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kGroundProbeReach = 96.0f;
// Plain terrain; the caller's word is the request the probe carries along.
constexpr uint32_t kGroundProbeFlags = 3;
constexpr int32_t kGroundProbeWord = 0x201;

template <auto entry>
void Notify(Instance* parent, Instance* child) {
    MSG_Post<entry>(parent, child);
}

// The child's scale is kept relative to the parent's. A parent component of
// 0 would give infinities: the child keeps its component.
void DivideScale(Instance* child, const Instance* parent) {
    // Treats x, y and z as three consecutive floats. A child of scale 2 under a parent of scale 4
    // is stored as 0.5, and INSTANCE_Detach turns it back into 2 if the parent's scale has not
    // changed.
    float* s = &child->scale.x;
    const float* p = &parent->scale.x;
    bool zero = false;
    for (int i = 0; i < 3; ++i) {
        if (p[i] == 0.0f)
            zero = true;
        else
            s[i] /= p[i];
    }
    if (zero) HOST_DebugOutput("WARNING: attaching to a parent of scale 0 keeps the child's scale there\n");
}

// Clears only the child's side. The caller must have read the next sibling beforehand and must put
// the parent's list right itself.
void ClearAttachment(Instance* child) {
    child->parent = nullptr;
    child->nextSibling = nullptr;
    child->parentSegment = child->attachPoint = -1;
}

// The rotation of segment S turned back into S's frame: (transpose of S's
// rotation) applied to v.
Vector IntoFrame(const Matrix& s, const Vector& v) {
    // Each component is the dot product with one row of the rotation, that is with one axis of the
    // segment. If the x row is (0, 1, 0), the vector (0, 5, 0) has a local x of 5. The translation
    // is not used, so points need the segment's origin subtracted first.
    return Vector(v.x * s.m[0][0] + v.y * s.m[0][1] + v.z * s.m[0][2],
                  v.x * s.m[1][0] + v.y * s.m[1][1] + v.z * s.m[1][2],
                  v.x * s.m[2][0] + v.y * s.m[2][1] + v.z * s.m[2][2]);
}

// Euler angles (order 21) of (transpose of S's rotation) times the child's
// segment-0 rotation, worked out in the parent's scratch matrix.
Vector LocalRotation(Instance* parent, const Matrix& s, const Instance* child) {
    Matrix childRotation = MATH_IdentityMatrix;
    // Without matrices the child's rotation is built from its Euler angles instead.
    if (child->matrices)
        childRotation = child->matrices[0];
    else
        childRotation.FromEulerZYX(child->rotation);
    // Only the rotation is wanted in the product below, so the child's position is taken out.
    childRotation.SetTranslation(MATH_VectorZero);
    Matrix inverse = MATH_IdentityMatrix;
    MATH_TransposeRotation(&inverse, s);
    MATH_MatrixMultiply(&parent->scratchMatrix, inverse, childRotation);
    Vector angles;
    MATH_MatrixToEuler(&angles, parent->scratchMatrix, EULER_ORDER_ZYX);
    return angles;
}

AttachPoint PointOf(int32_t segment, const Vector& offset, const Vector& rotation) {
    return AttachPoint{segment, 0, {offset.x, offset.y, offset.z}, {rotation.x, rotation.y, rotation.z}};
}

// Attaching with segment -1 holds back the notice, because INSTANCE_Attach resets the attach point
// to -1; the notice follows once the point is set. Callers must test for a loop first, since the
// id is written here even when INSTANCE_Attach refuses.
void HangAtPoint(Instance* child, Instance* parent, int32_t id) {
    INSTANCE_Attach(child, parent, -1);
    child->attachPoint = int16_t(id);
    Notify<kMsgChildAttached>(parent, child);
}

Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

const Instance* Root(const Instance* i) {
    while (i->parent) i = i->parent;
    return i;
}

// An instance hung on itself or on one of its descendants would make the
// tree a loop that every walk of it follows for ever: refused with a warning.
bool RefusesLoop(const Instance* child, const Instance* parent) {
    // Starts at the parent itself and climbs. If A holds B and B holds C, hanging A on C visits C,
    // B and then A, and is refused.
    for (const Instance* i = parent; i; i = i->parent) {
        if (i != child) continue;
        char text[128];
        snprintf(text, sizeof text, "WARNING: instance %d would hang on %s; not attached\n", int(child->introId),
                 parent == child ? "itself" : "one of its descendants");
        HOST_DebugOutput(text);
        return true;
    }
    return false;
}

}  // namespace

// The child must be free on entry. Its sibling link is overwritten, so a child still in another
// parent's list would lead that list into this parent's children. New children go to the front, so
// the list runs from the latest to the earliest.
void INSTANCE_Attach(Instance* child, Instance* parent, int32_t segment) {
    if (RefusesLoop(child, parent)) return;
    child->nextSibling = parent->firstChild;
    parent->firstChild = child;
    child->parent = parent;
    child->parentSegment = int16_t(segment);
    child->attachPoint = -1;
    INSTANCE_ClearSurfaceLinks(child);
    DivideScale(child, parent);
    INSTANCE_SetUnit(parent, parent->unitId);
    if (segment != -1) Notify<kMsgChildAttached>(parent, child);
    child->flags2 |= INSTANCE_FLAG2_ATTACHED;
    child->creatorIntroId = 0;
}

void INSTANCE_AttachAtPoint(Instance* child, Instance* parent, int32_t pointId) {
    if (RefusesLoop(child, parent)) return;
    HangAtPoint(child, parent, pointId);
}

int32_t INSTANCE_AddPlacementPoint(Instance* parent, Instance* child, int32_t segment) {
    const Matrix* segmentMatrix = INSTANCE_SegmentMatrixAt(parent, segment, "INSTANCE_AddPlacementPoint");
    if (!segmentMatrix) return 0;
    const Matrix& s = *segmentMatrix;
    // The offset from the segment's origin, still along the world's axes; IntoFrame then turns it
    // into the segment's own.
    Vector d = child->position;
    d.Sub(Translation(s));
    const Vector offset = IntoFrame(s, d);
    const Vector rotation = LocalRotation(parent, s, child);
    return INSTANCE_AddAttachPoint(parent, PointOf(segment, offset, rotation));
}

bool INSTANCE_AttachKeepPlacement(Instance* child, Instance* parent, int32_t segment) {
    // Tested before the point is added, so a refused attachment leaves no unused point on the
    // parent.
    if (RefusesLoop(child, parent)) return false;
    const int32_t id = INSTANCE_AddPlacementPoint(parent, child, segment);
    if (id == 0) return false;
    HangAtPoint(child, parent, id);
    return true;
}

// Both segments serve only to work out the place; the resulting point belongs to segment A and
// follows that one alone afterwards.
void INSTANCE_AttachAcrossSegments(Instance* child, Instance* parent, int32_t segmentA, int32_t segmentB,
                                   const Vector& offset, const Vector* extraRotation) {
    if (RefusesLoop(child, parent)) return;
    const Matrix* pa = INSTANCE_SegmentMatrixAt(parent, segmentA, "INSTANCE_AttachAcrossSegments");
    const Matrix* pb = INSTANCE_SegmentMatrixAt(parent, segmentB, "INSTANCE_AttachAcrossSegments");
    if (!pa || !pb) return;
    const Matrix& ma = *pa;
    const Vector a = Translation(ma);
    const Vector b = Translation(*pb);
    Vector d = b;
    d.Sub(a);
    d.Normalize();
    Matrix turn;
    // The offset's x runs along the line from A to B, y lies level across it and z points up. With
    // A at the origin and B at (100, 0, 0), an offset of (10, 5, 0) is carried to (10, -5, 0), and
    // the point lands at (60, -5, 0).
    MATH_SetMatrixRows(&turn, d, Vector(d.y, -d.x, 0.0f), Vector(0.0f, 0.0f, 1.0f));
    Vector carried;
    MATH_TransformDirection(&carried, turn, offset);
    Vector point((a.x + b.x) * 0.5f + carried.x, (a.y + b.y) * 0.5f + carried.y, (a.z + b.z) * 0.5f + carried.z);
    point.Sub(a);
    const Vector local = IntoFrame(ma, point);
    Vector rotation = LocalRotation(parent, ma, child);
    // The extra angles are added one by one to the Euler angles, not combined as a second
    // rotation.
    if (extraRotation) {
        rotation.x += extraRotation->x;
        rotation.y += extraRotation->y;
        rotation.z += extraRotation->z;
    }
    HangAtPoint(child, parent, INSTANCE_AddAttachPoint(parent, PointOf(segmentA, local, rotation)));
}

void INSTANCE_Detach(Instance* child) {
    if (child->flags & INSTANCE_FLAG_LITE) {
        LITE_Detach(child);
        return;
    }
    Instance* parent = child->parent;
    if (!parent) return;
    // Walks the links rather than the children, so removing the first child and one further down
    // the list work the same way.
    for (Instance** link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
        if (*link == child) {
            *link = child->nextSibling;
            break;
        }
    }
    child->nextSibling = nullptr;
    child->parent = nullptr;
    child->scale.x *= parent->scale.x;
    child->scale.y *= parent->scale.y;
    child->scale.z *= parent->scale.z;
    child->scale.w *= parent->scale.w;

    Matrix hung;
    bool found = false;
    // The attach point takes precedence over the segment. Both fields are still needed here, so
    // they are reset only at the end. When no matrix is found the child's rotation becomes zero.
    if (child->attachPoint != -1)
        found = INSTANCE_GetSegmentMatrix(parent, child->attachPoint, &hung, 0) != 0;
    else if (const Matrix* segment = INSTANCE_SegmentMatrixAt(parent, child->parentSegment, nullptr)) {
        hung = *segment;
        found = true;
    }
    Vector rotation = MATH_VectorZero;
    if (found) MATH_MatrixToEuler(&rotation, hung, EULER_ORDER_ZYX);
    child->rotation = child->previousRotation = rotation;

    // Sent when the child's parent link is already null but its segment and attach point still
    // tell where it hung.
    Notify<kMsgChildDetached>(parent, child);
    child->parentSegment = child->attachPoint = -1;
}

void INSTANCE_DetachChildren(Instance* parent) {
    for (Instance* child = parent->firstChild; child;) {
        // Read before ClearAttachment sets the link to null. Here, unlike in INSTANCE_Detach, the
        // notice goes out while the child still points to its parent.
        Instance* next = child->nextSibling;
        Notify<kMsgChildDetached>(parent, child);
        ClearAttachment(child);
        child = next;
    }
    parent->firstChild = nullptr;
}

void INSTANCE_RemoveChildren(Instance* parent) {
    for (Instance* child = parent->firstChild; child;) {
        Instance* next = child->nextSibling;
        // Goes down before removing, so the deepest descendants go first and no instance is
        // removed while it still has children listed.
        INSTANCE_RemoveChildren(child);
        INSTANCE_Remove(child, 0, 0);
        child = next;
    }
    parent->firstChild = nullptr;
}

void INSTANCE_MoveChild(Instance* parent, int32_t from, int32_t to) {
    Instance* child = parent->firstChild;
    for (; child; child = child->nextSibling) {
        // A `from` of -3 looks for attach point 3, and 3 looks for segment 3. A child on a point
        // has segment -1, so a search by segment does not find it. The first match in the list is
        // the one moved.
        if (from < 0 ? child->attachPoint == -from : child->parentSegment == from) break;
    }
    if (!child) return;
    // Checked before detaching, so a segment the parent lacks leaves the child hanging where it
    // was.
    if (to >= 0 && !INSTANCE_SegmentMatrixAt(parent, to, "INSTANCE_MoveChild")) return;
    INSTANCE_Detach(child);
    if (to < 0)
        INSTANCE_AttachAtPoint(child, parent, -to);
    else
        INSTANCE_Attach(child, parent, to);
}

bool INSTANCE_HaveSameRoot(const Instance* a, const Instance* b) {
    if (a == b) return false;
    return Root(a) == Root(b);
}

// On a result of 0, `out` is left untouched.
int32_t INSTANCE_GetSegmentPosition(Instance* instance, int32_t n, Vector* out) {
    if (n < 0) {
        Matrix m;
        if (!INSTANCE_GetSegmentMatrix(instance, -n, &m, 0)) return 0;
        *out = Translation(m);
        return 1;
    }
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, n, "INSTANCE_GetSegmentPosition");
    if (!m) return 0;
    *out = Translation(*m);
    return 1;
}

bool INSTANCE_GetMarkerPosition(Vector* out, Instance* instance, uint32_t key) {
    const ObjectData* object = instance->object;
    for (int32_t m = 0; m < object->modelCount; ++m) {
        const ObjectModel* model = object->models[m];
        for (int32_t k = 0; k < model->markerCount; ++k) {
            const ModelMarker& marker = model->markers[k];
            if (marker.key != key) continue;
            // The matrices are those of the current model.
            const ObjectModel* current = object->models[instance->model];
            // The first marker with the key settles the answer, whichever model it came from: if
            // its segment lies beyond those of the current model, the search ends with false and
            // later markers are not tried.
            if (!instance->matrices || marker.segment >= current->segmentCount) return false;
            MATH_TransformPoint(out, instance->matrices[marker.segment], MATH_VectorFromFloat3(marker.point));
            return true;
        }
    }
    return false;
}

// Measures from the instance's position, not from the matrix's translation. Without matrices the
// offset is returned along the world's axes.
void INSTANCE_WorldToLocal(const Instance* instance, const Vector& point, Vector* out) {
    Vector d = point;
    d.Sub(instance->position);
    d.w = 0.0f;
    *out = instance->matrices ? IntoFrame(instance->matrices[0], d) : d;
}

void INSTANCE_LocalPositionOf(const Instance* instance, const Instance* other, Vector* out) {
    INSTANCE_WorldToLocal(instance, other->position, out);
}

void STREAM_PlacementLocalPoint(const void* placement, const Vector& point, Vector* out) {
    const Vector* record = static_cast<const Vector*>(placement);
    const Vector& rotation = record[0];
    Vector d = point;
    d.Sub(record[1]);
    d.w = 0.0f;
    Matrix turn;
    // The angles are negated to turn the offset back: a record turned about z alone is undone by
    // the same angle with the opposite sign.
    turn.FromEulerZYX(Vector(-rotation.x, -rotation.y, -rotation.z));
    MATH_TransformDirection(out, turn, d);
}

void INSTANCE_DropPlayerToGround(Instance*, const Vector& point) {
    ProbeResult probe{};
    probe.start = Vector(point.x, point.y, point.z + kGroundProbeReach);
    probe.end = Vector(point.x, point.y, point.z - kGroundProbeReach);
    probe.callerWords[0] = kGroundProbeWord;
    PHYS_LineProbe(kGroundProbeFlags, &probe, nullptr);
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return;
    // For a point at height 500 the probe runs from 596 down to 404. If it does not hit terrain,
    // the player is put at the point itself.
    INSTANCE_SetPosition(player, probe.kind == kProbeHitTerrain ? probe.end : point);
    PLAYER_ClearGroundFields();
}

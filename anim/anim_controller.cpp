/*
 * Overrides the animated rotation, scale or translation of single segments with controller records
 * that can blend over time. Records come from one shared pool and are linked by 16-bit index into
 * a section's active and inactive lists, both kept sorted by segment, then type. Callers add a
 * record first, then set or blend it; UpdateControllerBlends moves running blends on by the frame
 * time, and ApplyControllersToPose writes the active list into the shared pose buffer. A blend
 * starts from the value in force, so starting one can itself build the pose.
 */
#include "anim/anim_controller.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_pools.h"
#include "anim/anim_pose.h"
#include "anim/anim_section.h"
#include "core/math/euler.h"
#include "platform/host/host.h"
#include "world/instance/blend_curves.h"
#include "world/instance/index_pool.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/units/object_format.h"

namespace {

// The angle orders AnglesToQuaternion knows, kept in a record's flags under kControllerOrderMask.
constexpr uint16_t kOrderXYZ = 1;
constexpr uint16_t kOrderZYX = 21;

// Index 0 ends a list, so it gives null here without asking the pool.
AnimController* At(uint16_t index) {
    return index ? ANIM_ControllerAt(index) : nullptr;
}

uint16_t IndexOf(const AnimController* controller) {
    return ANIM_ControllerPool()->IndexOf(controller);
}

// Reports a refused or misdirected call to the debug output; longer texts are cut to the buffer.
// The object's name is optional and shown as "?" when there is none.
void Warn(const AnimSection* section, const char* what, int32_t segment, int32_t type) {
    const ObjectData* object = section->GetObjectData();
    char text[256];
    snprintf(text, sizeof text, "WARNING: %s (type %d on segment %d of %s)\n", what, type, segment,
             object && object->name ? object->name.Get() : "?");
    HOST_DebugOutput(text);
}

// Orders two records: by segment, then by type.
bool Before(const AnimController* a, const AnimController* b) {
    // A strict order: two records of the same segment and type are not before each other, so
    // Insert places the newer one after the older.
    return a->segment != b->segment ? a->segment < b->segment : a->type < b->type;
}

// Unlinks a record and the continuation records after it from a list;
// answers the first of them, with the chain still linked to its last.
AnimController* Unlink(uint16_t* head, AnimController* record, AnimController** last) {
    const uint16_t index = IndexOf(record);
    // Points at the head or at some record's next field, so the first record is unlinked like the
    // others.
    uint16_t* link = head;
    while (*link && *link != index) link = &At(*link)->next;
    // Not in this list: the list and *last stay as they were.
    if (!*link) return nullptr;
    AnimController* end = record;
    while (end->next && At(end->next)->type == 0) end = At(end->next);
    *link = end->next;
    // Cuts the chain off from the list, so that a walk from the record ends at its own last
    // continuation.
    end->next = 0;
    *last = end;
    return record;
}

// Inserts a chain (a record and its continuations) into a sorted list.
void Insert(uint16_t* head, AnimController* record, AnimController* last) {
    uint16_t* link = head;
    // Walks to the first record that sorts after the new one. With (2, 18), (3, 8), (3, 14) as
    // segment and type, a new (3, 10) goes between the last two. Continuations are stepped over
    // without comparing, so a chain is not split.
    while (*link) {
        AnimController* here = At(*link);
        if (here->type != 0 && Before(record, here)) break;
        link = &here->next;
    }
    // The rest of the list is hooked to the chain's end before the link is overwritten; the other
    // way round it would be lost.
    last->next = *link;
    *link = IndexOf(record);
}

// Answers the first match in list order. Continuations have type 0 and are refused, so asking for
// type 0 finds nothing.
AnimController* Search(uint16_t head, int32_t segment, int32_t type) {
    for (AnimController* k = At(head); k; k = At(k->next))
        if (k->type == type && k->segment == segment && k->type != 0) return k;
    return nullptr;
}

// An order other than the two known ones leaves the identity, which means no turn at all.
Quaternion AnglesToQuaternion(const Vector& angles, uint16_t order) {
    Quaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix m;
    if (order == kOrderXYZ) {
        m.FromEulerXYZ(angles);
        q.FromMatrix(m);
    } else if (order == kOrderZYX) {
        m.FromEulerZYX(angles);
        q.FromMatrix(m);
    }
    return q;
}

Quaternion MatrixRotation(const Matrix& m) {
    Quaternion q;
    q.FromMatrix(m);
    return q;
}

// A segment without a valid parent hangs from the root matrix, stored just before segment matrix
// 0. Callers check HasSegment first, because neither the segment nor the matrices are tested here.
const Matrix& ParentMatrixOf(const AnimSection* section, int32_t segment) {
    const int32_t parent = section->model ? section->model->segments[segment].parent : -1;
    if (parent < 0 || parent >= section->model->segmentCount) return section->matrices[-1];
    return section->matrices[parent];
}

// Guards reads of the segment matrices: a section can lack a model or matrices, and callers then
// fall back or leave the record as it is.
bool HasSegment(const AnimSection* section, int32_t segment) {
    return section->model && section->matrices && segment >= 0 && segment < section->model->segmentCount;
}

}  // namespace

// World rotation clears kComposeParentRotation (6 = 4 + 2), world position clears
// kComposeRotateTranslation (3 = 2 + 1). None of the results has kComposeSkip, so the usual
// composition still runs.
uint32_t ANIM_ControllerComposeMask(uint8_t type) {
    switch (type) {
        case ANIMCTRL_WORLD_ROTATION:
        case ANIMCTRL_PARENT_ROTATION:
            return 6;
        case ANIMCTRL_WORLD_POSITION:
            return 3;
        case ANIMCTRL_SCALE_SEGMENT:
            return 5;
        default:
            return 7;
    }
}

void ANIM_ControllerRotation(const AnimController* controller, Quaternion* out) {
    // Tested before the running flag, because UpdateControllerBlends marks a blend finished
    // without clearing that flag.
    if (controller->flags & kControllerFinished) {
        *out = controller->toRotation;
    } else if (controller->flags & kControllerRunning) {
        // The part of the blend done, before the curve shapes it: 50 of 200 ticks gives 0.25. A
        // zero duration counts as complete instead of dividing by zero.
        const float t = controller->duration > 0.0f ? controller->elapsed / controller->duration : 1.0f;
        MATH_QuaternionSlerp(ANIM_CurveValue(controller->curve, t), controller->fromRotation, controller->toRotation,
                             out);
    } else {
        *out = AnglesToQuaternion(controller->target, controller->flags & kControllerOrderMask);
    }
}

void ANIM_FollowAnimatedRotation(AnimController* controller, const Matrix& animated) {
    // Moves just the end of the slerp; its start and elapsed time stay, so the release still ends
    // on time. It has to run before the controller's rotation is read for the frame.
    if (controller->type != ANIMCTRL_LOCAL_ROTATION || !(controller->flags & kControllerRelease)) return;
    controller->toRotation = MatrixRotation(animated);
}

Vector ANIM_ControllerVector(const AnimController* controller) {
    Vector v = controller->target;
    if (controller->flags & kControllerRunning) {
        // Velocity is per 4096 ticks: 2048 after 200 ticks adds 2048 * 200 / 4096 = 100 to the
        // start held in target.
        v.x += controller->velocity.x * controller->elapsed / 4096.0f;
        v.y += controller->velocity.y * controller->elapsed / 4096.0f;
        v.z += controller->velocity.z * controller->elapsed / 4096.0f;
    }
    return v;
}

// Picks the pose field and whether to add or replace, then writes axis by axis. Types not listed
// leave the record alone, so callers may pass other controllers too.
void ANIM_ApplyVectorController(const AnimController* k, PoseRecord* pose, bool root, float frameTicks) {
    Vector v = ANIM_ControllerVector(k);
    Vector* target = nullptr;
    bool add = false;
    switch (k->type) {
        case ANIMCTRL_SCALE_SEGMENT:
            if (root) return;
            target = &pose->scale;
            break;
        case ANIMCTRL_SCALE:
            target = &pose->scale;
            break;
        case ANIMCTRL_ADD_SCALE:
            target = &pose->scale;
            add = true;
            break;
        case ANIMCTRL_TRANSLATION:
            target = &pose->translation;
            break;
        case ANIMCTRL_MOVE:
            target = &pose->translation;
            add = true;
            if (root) {
                // On the root, a move that is not under way adds nothing; elsewhere its whole
                // vector so far is added.
                if (!(k->flags & kControllerRunning) || (k->flags & kControllerFinished)) return;
                v = k->velocity;
                // This frame's share of the move: a velocity of 4096 over 20 ticks adds 20.
                v.Scale(frameTicks / 4096.0f);
            }
            break;
        default:
            return;
    }
    // An axis with its keep flag set retains what the animation or an earlier controller put
    // there.
    if (!(k->flags & kControllerKeepX)) target->x = add ? target->x + v.x : v.x;
    if (!(k->flags & kControllerKeepY)) target->y = add ? target->y + v.y : v.y;
    if (!(k->flags & kControllerKeepZ)) target->z = add ? target->z + v.z : v.z;
}

// Looks in the active list before the inactive one. *active is also false when nothing is found,
// so test the returned pointer before relying on it.
AnimController* AnimSection::FindController(int32_t segment, int32_t type, bool* active) const {
    if (AnimController* k = Search(activeControllers, segment, type)) {
        if (active) *active = true;
        return k;
    }
    if (active) *active = false;
    return Search(inactiveControllers, segment, type);
}

// The new record is active at once, with the ZYX angle order. No search for an existing one is
// made: a second record of the same segment and type lands behind the first, and lookups keep
// answering the first.
AnimController* AnimSection::AddController(int32_t segment, int32_t type) {
    void* element = ANIM_ControllerPool()->Alloc();
    if (!element) {
        Warn(this, "the controller pool is full (768 controllers); a new controller is refused", segment, type);
        return nullptr;
    }
    AnimController* record = static_cast<AnimController*>(element);
    // Leaves no link, flags, curve or callback from whatever the pool element held before.
    memset(static_cast<void*>(record), 0, sizeof *record);
    record->type = uint8_t(type);
    record->segment = uint8_t(segment);
    record->flags = kOrderZYX;
    // A new record has no continuations, so it is both ends of its chain.
    Insert(&activeControllers, record, record);
    return record;
}

// Frees the record with its continuations and answers the index of the record that sorts after it
// in the same list, or 0 when there is none or nothing was found.
uint16_t AnimSection::RemoveController(int32_t segment, int32_t type) {
    bool active;
    AnimController* record = FindController(segment, type, &active);
    if (!record) return 0;
    AnimController* last = nullptr;
    Unlink(active ? &activeControllers : &inactiveControllers, record, &last);
    // The index that followed the removed records in their list.
    uint16_t following = 0;
    // Searched while the removed record still exists, since its segment and type are compared.
    for (AnimController* k = At(active ? activeControllers : inactiveControllers); k; k = At(k->next))
        if (Before(record, k)) {
            following = IndexOf(k);
            break;
        }
    for (AnimController* k = record; k;) {
        // Read before the record goes back to the pool, after which its link may no longer be
        // used.
        AnimController* next = At(k->next);
        ANIM_ControllerPool()->Free(k);
        if (k == last) break;
        k = next;
    }
    return following;
}

bool AnimSection::HasController(int32_t segment, int32_t type) const {
    return FindController(segment, type, nullptr) != nullptr;
}

// A controller being released is still in the active list and still shapes the pose, but counts as
// inactive here.
bool AnimSection::IsControllerActive(int32_t segment, int32_t type) const {
    const AnimController* k = Search(activeControllers, segment, type);
    return k && !(k->flags & kControllerRelease);
}

// Concerns rotation controllers; a running vector move answers false.
bool AnimSection::IsControllerBlending(int32_t segment, int32_t type) const {
    const AnimController* k = Search(activeControllers, segment, type);
    return k && ANIM_IsRotationController(k->type) && (k->flags & kControllerRunning) &&
           !(k->flags & kControllerFinished);
}

// Moves the whole chain to the active list if needed, drops any blend, and takes starting values
// from the segment's present matrix. Without a model or matrices the old values stay.
void AnimSection::ActivateController(int32_t segment, int32_t type) {
    bool active;
    AnimController* record = FindController(segment, type, &active);
    if (!record) return Warn(this, "a controller that does not exist is activated", segment, type);
    if (!active) {
        AnimController* last = nullptr;
        Unlink(&inactiveControllers, record, &last);
        Insert(&activeControllers, record, last);
    }
    // Clears the blend state but keeps the angle order, which AnglesToQuaternion needs later.
    record->flags &= ~(kControllerRelease | kControllerRunning | kControllerFinished | 0x0200 | 0x0100);
    // With no duration, GetControllerValue reads the pose or matrix for the types that have one,
    // not an old blend.
    record->duration = record->elapsed = 0.0f;
    if (!HasSegment(this, segment)) return;
    const Matrix& m = matrices[segment];
    switch (record->type) {
        case ANIMCTRL_WORLD_ROTATION:
            record->toRotation = MatrixRotation(m);
            break;
        case ANIMCTRL_WORLD_POSITION:
            record->target = Vector(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
            break;
        case ANIMCTRL_LOCAL_ROTATION: {
            const Quaternion parent = MatrixRotation(ParentMatrixOf(this, segment));
            Quaternion local;
            // The conjugate of a unit quaternion undoes it, so this takes the parent's turn off
            // the segment's: with a parent at 30 degrees and a segment at 50 about the same axis,
            // 20 remain.
            MATH_QuaternionMultiply(&local, Quaternion(-parent.x, -parent.y, -parent.z, parent.w), MatrixRotation(m));
            local.Normalize();
            record->fromRotation = record->toRotation = local;
            MATH_QuaternionToEuler(local, &record->target, kOrderZYX);
            break;
        }
        case ANIMCTRL_CALLBACK:
            break;
        default:
            record->fromRotation = record->toRotation = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
            break;
    }
}

// Does nothing, without a warning, when the controller is missing or already inactive. The record
// keeps its values and its place in the pool until RemoveController.
void AnimSection::DeactivateController(int32_t segment, int32_t type) {
    AnimController* record = Search(activeControllers, segment, type);
    if (!record) return;
    AnimController* last = nullptr;
    Unlink(&activeControllers, record, &last);
    Insert(&inactiveControllers, record, last);
}

void AnimSection::SetControllerVector(int32_t segment, int32_t type, const Vector& vector) {
    AnimController* record = FindController(segment, type, nullptr);
    if (!record) return Warn(this, "a controller that does not exist is given a vector", segment, type);
    // Sets x, y and z and leaves the target's own w as it was.
    record->target = Vector(vector.x, vector.y, vector.z, record->target.w);
    // Keeps the low byte, where the angle order lies, and drops the state bits above it.
    record->flags &= 0x00FF;
}

void AnimSection::SetControllerCurve(int32_t segment, int32_t type, const BlendCurve* curve) {
    AnimController* record = FindController(segment, type, nullptr);
    if (!record) return Warn(this, "a controller that does not exist is given a curve", segment, type);
    // Just the pointer is stored, so the curve must outlive its use by the record. Starting a
    // blend leaves it alone, so it may be set before or after.
    record->curve = curve;
}

void AnimSection::SetControllerUserValue(int32_t segment, int32_t type, uint32_t value) {
    AnimController* record = FindController(segment, type, nullptr);
    if (!record) return Warn(this, "a controller that does not exist is given a value", segment, type);
    // Handed back as the last argument of the ANIMEVENT_CONTROLLER_DONE notification.
    record->userValue = value;
}

void AnimSection::SetControllerCallback(int32_t segment, int32_t type, void* callback, void* data) {
    AnimController* record = FindController(segment, type, nullptr);
    if (!record) return Warn(this, "a controller that does not exist is given a callback", segment, type);
    // The caller must pass a function of exactly the AnimControllerCallback signature, since the
    // cast removes the compiler's check.
    record->callback = reinterpret_cast<AnimControllerCallback>(callback);
    record->callbackData = data;
}

void AnimSection::SetControllerMode(int32_t segment, int32_t type, uint16_t mode) {
    AnimController* record = FindController(segment, type, nullptr);
    if (!record) return Warn(this, "a controller that does not exist is given a mode", segment, type);
    record->mode = mode;
}

// Rotation types read the target as angles in the record's own order and go on to
// BlendControllerRotation. Others move from their present value at constant velocity.
void AnimSection::BlendControllerTo(int32_t segment, int32_t type, const Vector& target, float time) {
    AnimController* record = FindController(segment, type, nullptr);
    if (!record) return Warn(this, "a controller that does not exist is blended", segment, type);
    if (ANIM_IsRotationController(record->type)) {
        BlendControllerRotation(segment, type, AnglesToQuaternion(target, record->flags & kControllerOrderMask), time);
        return;
    }
    // Turns a distance into velocity per 4096 ticks. From 0 to 10 with time 99, k is 40.96 and the
    // velocity 409.6, or 0.1 a tick. The added 1 keeps a zero time from dividing by zero.
    const float k = 4096.0f / (time + 1.0f);
    Vector current;
    // Read before the record is changed, because the answer depends on its old target, flags and
    // duration.
    GetControllerValue(segment, type, &current);
    record->target = current;
    record->velocity = Vector((target.x - current.x) * k, (target.y - current.y) * k, (target.z - current.z) * k, 0.0f);
    record->flags = uint16_t((record->flags & 0x00FF) | kControllerRunning);
    record->duration = time;
    record->elapsed = 0.0f;
}

void AnimSection::BlendControllerRotation(int32_t segment, int32_t type, const Quaternion& target, float time) {
    AnimController* record = FindController(segment, type, nullptr);
    if (!record) return Warn(this, "a controller that does not exist is blended", segment, type);
    // Starts from the rotation in force, so retargeting in mid-blend does not jump. It must come
    // before toRotation and the flags are overwritten, as the old blend is evaluated from them.
    GetControllerRotation(record, &record->fromRotation);
    record->toRotation = target;
    record->flags = uint16_t((record->flags & 0x00FF) | kControllerRunning);
    record->duration = time;
    record->elapsed = 0.0f;
}

// Hands a segment back to the animation over the given time. Answers 1 while a release blend runs,
// 0 when the controller is already off or does not exist.
int32_t AnimSection::BlendController(int32_t segment, int32_t type, float time) {
    AnimController* record = FindController(segment, type, nullptr);
    if (!record) {
        Warn(this, "a controller that does not exist is released", segment, type);
        return 0;
    }
    // World positions have no release blend, so they switch off at once, as does any type given no
    // time.
    if (time == 0.0f || record->type == ANIMCTRL_WORLD_POSITION) {
        DeactivateController(segment, type);
        return 0;
    }
    if (ANIM_IsRotationController(record->type)) {
        // For added and parent rotations the identity means no extra turn. A local rotation's end
        // is replaced by the animated one during the release, and a world rotation heads for its
        // parent's rotation as it is now.
        Quaternion target(0.0f, 0.0f, 0.0f, 1.0f);
        if (record->type == ANIMCTRL_WORLD_ROTATION && HasSegment(this, segment))
            target = MatrixRotation(ParentMatrixOf(this, segment));
        BlendControllerRotation(segment, type, target, time);
    } else {
        BlendControllerTo(segment, type, Vector(0.0f, 0.0f, 0.0f, 0.0f), time);
    }
    // Set after the blend is started, since starting one rewrites the flags. It makes
    // UpdateControllerBlends retire the record at the end.
    record->flags |= kControllerRelease;
    return 1;
}

// The value a new blend starts from. A missing controller gives zero without a warning.
void AnimSection::GetControllerValue(int32_t segment, int32_t type, Vector* out) {
    AnimController* record = FindController(segment, type, nullptr);
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    if (!record) return;
    if (record->duration != 0.0f) {
        *out = (record->flags & kControllerFinished) ? record->target : ANIM_ControllerVector(record);
        return;
    }
    switch (record->type) {
        case ANIMCTRL_SCALE:
        case ANIMCTRL_TRANSLATION:
            if (segment >= 0 && segment < kAnimMaxSegments) {
                // Fills the shared pose buffer with the animation and then the controllers, so the
                // value read includes other overrides. Whatever the buffer held before is not
                // preserved.
                BuildPose();
                ApplyControllersToPose();
                const PoseRecord& pose = ANIM_GetPoseBuffer()[segment];
                *out = record->type == ANIMCTRL_SCALE ? pose.scale : pose.translation;
            }
            break;
        case ANIMCTRL_WORLD_POSITION:
            if (HasSegment(this, segment))
                *out = Vector(matrices[segment].m[3][0], matrices[segment].m[3][1], matrices[segment].m[3][2], 0.0f);
            break;
        default:
            *out = record->target;
            break;
    }
}

void AnimSection::GetControllerRotation(AnimController* controller, Quaternion* out) {
    const int32_t segment = controller->segment;
    // A blend, running or done, is answered from the record itself; otherwise the answer is what
    // the segment shows now, in the space the type works in.
    if ((controller->flags & kControllerRunning) || (controller->flags & kControllerFinished)) {
        ANIM_ControllerRotation(controller, out);
        return;
    }
    switch (controller->type) {
        case ANIMCTRL_WORLD_ROTATION:
            *out = HasSegment(this, segment) ? MatrixRotation(matrices[segment]) : Quaternion(0, 0, 0, 1);
            break;
        case ANIMCTRL_PARENT_ROTATION:
            // With this type the identity leaves the segment's animated turn unchanged, so a first
            // blend starts there.
            out->SetIdentity();
            break;
        case ANIMCTRL_ADD_ROTATION:
            *out = AnglesToQuaternion(controller->target, controller->flags & kControllerOrderMask);
            break;
        default: {
            BuildPose();
            ApplyControllersToPose();
            const PoseRecord& pose = ANIM_GetPoseBuffer()[segment];
            // A w of 0 marks a record whose rotation is held as a rotation vector; otherwise the
            // quaternion counts.
            if (pose.rotation.w == 0.0f)
                out->FromRotationVector(pose.rotation);
            else
                *out = pose.quaternion;
            break;
        }
    }
}

void AnimSection::ApplyControllersToPose() {
    // Adding controllers would add twice if the list were applied again to the same pose.
    if (flags & kSectionControllersApplied) return;
    flags |= kSectionControllersApplied;
    PoseRecord* pose = ANIM_GetPoseBuffer();
    // The sort order matters: within a segment, replacing types come before the adding ones, such
    // as 10 before 14, 18 before 22 and 34 before 38, so an addition works on the replaced value.
    for (AnimController* k = At(activeControllers); k; k = At(k->next)) {
        // Continuations carry no override of their own, and segments past the pose buffer's end
        // must not index it.
        if (k->type == 0 || k->segment >= kAnimMaxSegments) continue;
        PoseRecord& p = pose[k->segment];
        switch (k->type) {
            case ANIMCTRL_LOCAL_ROTATION:
            case ANIMCTRL_ADD_ROTATION:
            case ANIMCTRL_WORLD_ROTATION:
            case ANIMCTRL_PARENT_ROTATION: {
                Matrix r, c, out;
                // The local rotation so far, including earlier controllers of this segment.
                ANIM_RotationToMatrix(p, &r);
                // Comes before the controller's rotation is evaluated, so that a release aims at
                // this frame's animation.
                ANIM_FollowAnimatedRotation(k, r);
                Quaternion q;
                ANIM_ControllerRotation(k, &q);
                c.FromQuaternion(q);
                if (k->type == ANIMCTRL_LOCAL_ROTATION) {
                    out = c;
                } else if (k->type == ANIMCTRL_ADD_ROTATION) {
                    MATH_MatrixMultiply(&out, c, r);
                } else if (HasSegment(this, k->segment)) {
                    // Brought back into the parent's space by its transposed rotation.
                    Matrix back = ParentMatrixOf(this, k->segment);
                    // For a pure rotation the transpose is the inverse.
                    MATH_TransposeRotation(&back, ParentMatrixOf(this, k->segment));
                    // The translation parts are cleared so that the products below carry rotation
                    // alone.
                    back.m[3][0] = back.m[3][1] = back.m[3][2] = 0.0f;
                    back.m[0][3] = back.m[1][3] = back.m[2][3] = 0.0f;
                    if (k->type == ANIMCTRL_WORLD_ROTATION) {
                        // World is parent times local, so local is the inverse parent times the
                        // wanted world rotation: 90 degrees under a parent at 30 about the same
                        // axis gives 60.
                        MATH_MatrixMultiply(&out, back, c);
                    } else {
                        Matrix world, turned;
                        Matrix parent = ParentMatrixOf(this, k->segment);
                        parent.m[3][0] = parent.m[3][1] = parent.m[3][2] = 0.0f;
                        // Takes the animated rotation to world space, turns it there and brings it
                        // back. About one axis, parent 30, animated 20 and controller 10 give 50,
                        // then 60, then 30 local; an identity controller gives the animated 20
                        // again.
                        MATH_MatrixMultiply(&world, parent, r);
                        MATH_MatrixMultiply(&turned, c, world);
                        MATH_MatrixMultiply(&out, back, turned);
                    }
                } else {
                    // Without matrices there is no parent space to convert from, so the rotation
                    // is used as a local one.
                    out = c;
                }
                Quaternion turned;
                turned.FromMatrix(out);
                // Written back in the form the record already uses, since readers choose the form
                // by w.
                if (p.rotation.w == 0.0f) {
                    turned.ToRotationVector(&p.rotation);
                    // Restores the mark for a rotation vector, whatever the conversion left in w.
                    p.rotation.w = 0.0f;
                } else {
                    p.quaternion = turned;
                }
                break;
            }
            default:
                ANIM_ApplyVectorController(k, &p, k->segment == 0, INSTANCE_GetFrameTimeX100());
                break;
        }
    }
}

void AnimSection::UpdateControllerBlends() {
    const float step = INSTANCE_GetFrameTimeX100();
    for (AnimController* k = At(activeControllers); k;) {
        // Found before k can move to the inactive list, whose links would lead the walk away from
        // the active one.
        AnimController* next = At(k->next);
        while (next && next->type == 0) next = At(next->next);  // continuations move with k
        if (k->type != 0 && (k->flags & kControllerRunning)) {
            // Stops exactly at the duration: 190 + 20 of 200 gives 200, so the blend's part does
            // not pass 1.
            if (k->elapsed < k->duration) k->elapsed = fminf(k->elapsed + step, k->duration);
            if (k->elapsed >= k->duration) {
                // A release that has run out moves the chain to the inactive list and sends no
                // notification.
                if (k->flags & kControllerRelease) {
                    k->flags &= ~kControllerRelease;
                    AnimController* last = nullptr;
                    Unlink(&activeControllers, k, &last);
                    Insert(&inactiveControllers, k, last);
                } else if (!(k->flags & kControllerFinished)) {
                    // Marks the end once, so the event is not repeated in later frames; the record
                    // stays active and holds its end.
                    k->flags |= kControllerFinished;
                    // The event packs type and segment into one number: type 10 on segment 3 gives
                    // 10 * 256 + 3 = 2563. Without a layer for the segment nobody is told.
                    if (AnimLayer* layer = FindLayerForSegment(k->segment))
                        layer->Notify(ANIMEVENT_CONTROLLER_DONE, intptr_t(k->type) << 8 | k->segment,
                                      intptr_t(k->userValue));
                }
            }
        }
        k = next;
    }
}

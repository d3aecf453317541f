/*
 * Works out where the segments of placed instances stand in the world. A pass walks the active
 * list, starts from instances without a parent and recurses into children, so a child reads
 * matrices its parent has already settled. For each instance it first decides whether the old
 * matrices still hold; if not, it flips the two matrix buffers, fills the new one by the animated
 * or the rigid path, and brings collision geometry along. Both paths also write back to the
 * instance: a hung one takes its position from its parent, and an animated one can take its
 * rotation from its root.
 */
#include "world/instance/instance_matrices.h"

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_pose.h"
#include "anim/key_tracks.h"
#include "camera/camera.h"
#include "cine/playback.h"
#include "core/math/euler.h"
#include "core/memory/stack.h"
#include "core/trace/call_record.h"
#include "fx/softbody/soft_body.h"
#include "physics/character_proxy.h"
#include "physics/instance_physics.h"
#include "player/player.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/instance/turn_offsets.h"
#include "world/markup/markup.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

namespace {

// Bit of the tracker's second flag word: a sequence holds the simulation.
constexpr uint32_t kGameFlag2Sequence = 0x1000;
// Debug switch of the tracker: extra segments take their first source only.
constexpr uint32_t kDebugFlag2ExtraSegmentsOff = 0x8000000;
// Object bits: the second flag word's 0x800000 keeps an animated object's
// matrices while it stands still; 0x100000 places a proxy at the position.
constexpr uint32_t kObjectStillWhenUnmoved = 0x800000;
constexpr uint32_t kObjectProxyAtPosition = 0x100000;
// Segment flags: face the camera fully, or by yaw and pitch.
constexpr uint32_t kSegmentFacesCamera = 0x1;
constexpr uint32_t kSegmentFacesCameraYawPitch = 0x2;
// Segment controllers of this kind hold a segment where an attachment by
// segment would move it.
constexpr int32_t kControllerHoldsSegment = 0x20;
// A rotation read back from the root replaces the instance's only beyond this.
constexpr float kRotationTolerance = 0.01f;

// Goes by drawModel, which can differ from the instance's model index. Null stands for a missing
// object, a missing model table and an index outside 0 to modelCount - 1 alike, so callers need
// one test.
const ObjectModel* DrawnModel(const Instance* instance) {
    const ObjectData* object = instance->object;
    if (!object || !object->models || instance->drawModel < 0 || instance->drawModel >= object->modelCount)
        return nullptr;
    return object->models[instance->drawModel];
}

AnimSection* Section0(Instance* instance) {
    return instance->anim && instance->anim->count > 0 ? &instance->anim->sections[0] : nullptr;
}

Vector TranslationOf(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]);
}

// An exact comparison that leaves w out: the smallest change in x, y or z counts as movement.
bool SameXYZ(const Vector& a, const Vector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The rotation matrix of an Euler triple (order z, y, x) with its columns
// scaled.
void RotationScaled(Matrix* out, const Vector& rotation, const Vector& scale) {
    out->FromEulerZYX(rotation);
    out->ScaleColumns(scale);
}

// The intro's placement; an intro whose key-track set turns it takes the
// rotation its set last evaluated.
void IntroPlacement(const Intro* intro, Matrix* out) {
    const SplineSet* set = intro->splineSet;
    if (set && set->rotation)
        *out = set->matrix;
    else
        out->FromEulerZYX(intro->rotation);
    out->SetTranslation(intro->position);
}

// The matrix of the parent the instance hangs on: its attachment point, or
// (when the parent has no such point any more) the parent's segment 0, the
// point then forgotten; or the parent's segment.
void ParentMatrix(Instance* instance, Matrix* out) {
    const Instance* parent = instance->parent;
    if (instance->attachPoint != -1) {
        if (INSTANCE_GetSegmentMatrix(instance->parent, instance->attachPoint, out, 0)) return;
        // Forgetting the point sends later passes down the segment route below instead of failing
        // the same lookup again.
        instance->attachPoint = -1;
        *out = parent->matrices ? parent->matrices[0] : MATH_IdentityMatrix;
        return;
    }
    // A parentSegment without a matrix falls back to segment 0, and a parent without matrices to
    // the identity, so out is filled in each case.
    const Matrix* segment = INSTANCE_SegmentMatrixAt(parent, instance->parentSegment, nullptr);
    if (!segment) segment = INSTANCE_SegmentMatrixAt(parent, 0, nullptr);
    *out = segment ? *segment : MATH_IdentityMatrix;
}

// Whether the instance's matrices hold its model's extra segments.
bool HoldsExtraSegments(const Instance* instance) {
    // A lite instance of an animated object counts only while it has an animation component; the
    // blend would otherwise write past the segments it keeps.
    if (!OBJECT_HasAnimations(instance->object)) return false;
    return !(instance->flags & INSTANCE_FLAG_LITE) || instance->anim;
}

// The blended matrices go straight after the ordinary ones: with a segmentCount of 20, extra
// segment 0 is written to m[20]. The sources are read from the same array, so the ordinary
// segments must be final before this runs.
void BlendExtraSegments(Instance* instance, const ObjectModel* model) {
    if (!instance->matrices || !model || !HoldsExtraSegments(instance)) return;
    const ModelExtraSegment* extras = MODEL_ExtraSegments(model->segments, model->segmentCount);
    const bool off = g_gameTracker.debugFlags2 & kDebugFlag2ExtraSegmentsOff;
    Matrix* m = instance->matrices;
    for (int32_t e = 0; e < model->extraSegmentCount; ++e) {
        const ModelExtraSegment& extra = extras[e];
        // The weight drives both the blend and the share of the offset: 0 leaves the first source,
        // and a larger weight moves the result toward the second source and along the offset in
        // that source's frame.
        const float weight = off ? 0.0f : extra.weight;
        const Matrix& second = m[extra.sources[1]];
        Matrix& out = m[model->segmentCount + e];
        MATH_LerpMatrix(m[extra.sources[0]], second, &out, weight);
        out.TranslateByRotated(second, extra.offset, weight);
    }
}

// A segment that turns to the camera: bit 0x1 fully, about the axis the
// instance's matrix gives it, bit 0x2 by yaw and pitch alone.
void FaceCamera(Instance* instance, const ModelSegment& segment, const Matrix& placement, Matrix* out) {
    Vector p = instance->position;
    // A segment with an offset turns about its own pivot: the offset is rotated and scaled by the
    // placement and added to the instance's position. Without one the pivot is the position
    // itself.
    if (!segment.offset.IsNearZero()) {
        Vector carried;
        placement.MulDirection(&carried, segment.offset);
        p = Vector(p.x + carried.x, p.y + carried.y, p.z + carried.z, p.w);
    }
    const Vector c = g_camera.position;
    out->SetIdentity();
    out->ScaleColumns(instance->scale);
    // s and t are the tilts that describe the placement's third row. The direction to the camera
    // is taken back through those tilts, so a is measured about the tilted axis; the turn by a is
    // then applied first and the tilts after it, which keeps the axis where the instance's matrix
    // put it.
    if (segment.flags & kSegmentFacesCamera) {
        const Vector d = placement.Row(2);
        const float s = -atan2f(d.y, d.z);
        const float t = atan2f(d.x, sqrtf(1.0f - d.x * d.x));
        Matrix r;
        r.FromEulerZYX(Vector(s, t, 0.0f));
        Matrix inverse = MATH_IdentityMatrix;
        MATH_TransposeRotation(&inverse, r);
        Vector v;
        inverse.MulDirection(&v, Vector(c.x - p.x, c.y - p.y, c.z - p.z));
        const float a = atan2f(v.y, v.x) + kTurnOffsetQuarter;
        out->RotateZ(a);
        out->RotateY(t);
        out->RotateX(s);
    } else {
        const Vector v(c.x - p.x, c.y - p.y, c.z - p.z);
        // s is measured from the vertical. With the camera level with the pivot the arctangent is
        // a quarter turn, the offset completes a whole one, and the segment stays upright. The
        // quarter added to the yaw makes the -y side the front: a camera straight along -y gives a
        // yaw of 0.
        const float s = atan2f(sqrtf(v.x * v.x + v.y * v.y), v.z) + kTurnOffsetThreeQuarters;
        const float a = atan2f(v.y, v.x) + kTurnOffsetQuarter;
        out->RotateX(s);
        out->RotateZ(a);
    }
    out->SetTranslation(p);
}

// Rigid models have no pose, so their segments share one placement apart from those that face the
// camera. Without a drawn model nothing is written.
void ComputeRigid(Instance* instance) {
    const ObjectModel* model = DrawnModel(instance);
    if (!instance->matrices || !model) return;
    for (int32_t i = 0; i < model->segmentCount; ++i) {
        const ModelSegment& segment = model->segments[i];
        Matrix& m = instance->matrices[i];
        if (segment.flags & (kSegmentFacesCamera | kSegmentFacesCameraYawPitch)) {
            Matrix placement;
            RotationScaled(&placement, instance->rotation, instance->scale);
            FaceCamera(instance, segment, placement, &m);
            continue;
        }
        // The intro placement wins over a parent. The scale and the instance's position are
        // applied after all three cases, so only the rotation of an intro placement survives into
        // the result.
        if ((instance->flags & INSTANCE_FLAG_AT_INTRO_PLACEMENT) && instance->intro) {
            IntroPlacement(instance->intro, &m);
        } else if (instance->parent) {
            ParentMatrix(instance, &m);
            // Position is written back so that the translation set below, and other code that
            // reads the position, follows the parent.
            instance->position = TranslationOf(m);
        } else {
            m.FromEulerZYX(instance->rotation);
        }
        m.ScaleColumns(instance->scale);
        m.SetTranslation(instance->position);
    }
}

// The root matrix lies one place before segment 0, at m[-1], so the buffer must have been laid out
// for an animated object. The root is settled first, then the pose is built, then position and
// rotation are read back from the result.
void ComputeAnimated(Instance* instance) {
    Matrix* m = instance->matrices;
    if (!m) return;
    Matrix& root = m[-1];
    // Taken before ParentMatrix runs, since that can reset attachPoint to -1. An instance that
    // loses its point in this pass is therefore not shifted as a segment attachment until the next
    // one.
    const bool attachedBySegment = instance->parent && instance->attachPoint == -1;
    if ((instance->flags & INSTANCE_FLAG_AT_INTRO_PLACEMENT) && instance->intro) {
        IntroPlacement(instance->intro, &root);
    } else if (instance->parent) {
        ParentMatrix(instance, &m[0]);
        root = m[0];
        instance->position = TranslationOf(m[0]);
    } else {
        root.FromEulerZYX(instance->rotation);
    }
    root.ScaleColumns(instance->scale);
    root.SetTranslation(instance->position);

    AnimSection* section = Section0(instance);
    CineSource* cine = g_gameTracker.cinePlayback;
    // A running cinematic gets the first chance to pose the instance; its own animation is built
    // only when the cinematic declines. The section's matrix pointer is renewed each time because
    // the buffers change places between passes, and an old pointer would write into the previous
    // frame.
    if (section && !(cine && cine->ApplyToInstance(instance))) {
        section->matrices = m;
        instance->anim->BuildMatrices();
    }
    instance->flags |= INSTANCE_FLAG_MATRICES_BUILT;

    // Hung by a segment, segment 3 goes where the attachment put segment 0.
    const ObjectModel* model = DrawnModel(instance);
    // Example: segment 0 at height 5 and segment 3 at height 3 give a delta of 2, so segment 3
    // ends at 5 and segment 0 at 7, and the root then follows segment 0. The loop ends at the
    // first segment held by an active controller, leaving it and those after it unshifted. Four
    // segments are needed for m[3] to exist.
    if (attachedBySegment && model && model->segmentCount >= 4) {
        const Vector a = TranslationOf(m[0]), b = TranslationOf(m[3]);
        const Vector delta(a.x - b.x, a.y - b.y, a.z - b.z);
        for (int32_t r = 0;
             r < model->segmentCount && !(section && section->IsControllerActive(r, kControllerHoldsSegment)); ++r) {
            m[r].m[3][0] += delta.x;
            m[r].m[3][1] += delta.y;
            m[r].m[3][2] += delta.z;
        }
        root.SetTranslation(TranslationOf(m[0]));
    }
    instance->position = TranslationOf(root);

    const bool rootTurned = section && (section->flags & kSectionRootTurned);
    // The player's rotation is taken from the root without a tolerance while rotationFollowsRoot
    // is set. Other instances take it only when the section reports a turned root or when they
    // have body parts.
    if (instance == g_gameTracker.playerInstance && gPlayer && gPlayer->rotationFollowsRoot) {
        MATH_MatrixToEuler(&instance->rotation, root, EULER_ORDER_ZYX);
        instance->rotation.w = 0.0f;
    } else if (rootTurned || instance->bodyParts) {
        Vector angles;
        MATH_MatrixToEuler(&angles, root, EULER_ORDER_ZYX);
        // Going from matrix to angles brings small rounding errors, and IsUnchanged compares
        // rotations exactly, so tiny differences are dropped. A z of 1.005 against 1.0 leaves the
        // rotation alone; 1.02 replaces all three angles.
        if (fabsf(angles.x - instance->rotation.x) > kRotationTolerance ||
            fabsf(angles.y - instance->rotation.y) > kRotationTolerance ||
            fabsf(angles.z - instance->rotation.z) > kRotationTolerance)
            instance->rotation = Vector(angles.x, angles.y, angles.z, 0.0f);
    }
    // The flag is used up here, so one reported turn is read back once.
    if (section) section->flags &= ~kSectionRootTurned;
}

// Answers whether the matrices of the last pass still hold. The kept flag decides at once; a hung
// instance without it is recomputed, since its parent may have moved.
bool IsUnchanged(Instance* instance) {
    if (instance->flags3 & INSTANCE_FLAG3_MATRICES_KEPT) return true;
    if (!instance->matrices || !instance->previousMatrices || instance->parent) return false;
    // Compares the two buffers with each other. An instance that moved in one pass and then stands
    // still is computed once more, after which both buffers agree and it shows no leftover motion;
    // from then on it can be kept.
    if (!SameXYZ(TranslationOf(instance->matrices[0]), TranslationOf(instance->previousMatrices[0]))) return false;
    if (!SameXYZ(instance->position, instance->previousPosition)) return false;
    if (!SameXYZ(instance->rotation, instance->previousRotation)) return false;
    const AnimSection* section = Section0(instance);
    const bool animating = section && (section->flags & (kSectionPoseChanged | kSectionPoseChangedLast));
    if (OBJECT_HasAnimations(instance->object) && !(instance->object->flags2 & kObjectStillWhenUnmoved) && animating)
        return false;
    // Instances that play a spline move by it.
    return (instance->flags & INSTANCE_FLAG_NO_SPLINE) && !(instance->flags3 & INSTANCE_FLAG3_SOFT_PARTS_ACTIVE) &&
           !instance->bodyParts;
}

void KeepProxyWithInstance(Instance* instance) {
    CharacterProxy* proxy = instance->characterProxy;
    PHYS_SetCharacterProxyYaw(proxy, instance->rotation.z);
    // The base is read after this pass has settled the matrices, so the proxy stands at the
    // present place of the instance. Yaw and base are set before the update that works with them.
    PHYS_SetCharacterProxyBase(proxy, INSTANCE_ProxyBase(instance));
    PHYS_UpdateCharacterProxy(proxy);
}

}  // namespace

Vector INSTANCE_ProxyBase(const Instance* instance) {
    const ObjectModel* model = DrawnModel(instance);
    const bool atPosition = !instance->object || (instance->object->flags2 & kObjectProxyAtPosition) ||
                            !instance->matrices || !model || model->segmentCount < 2;
    return atPosition ? instance->position : TranslationOf(instance->matrices[1]);
}

// Fills the current and the previous buffer alike, so that a new instance does not appear to have
// moved from somewhere else.
void INSTANCE_InitMatrices(Instance* instance) {
    const bool animated = OBJECT_HasAnimations(instance->object);
    INSTANCE_FlipMatrixBuffers(instance, animated ? 1 : 0);
    Matrix* m = instance->matrices;
    if (!m) return;
    if (!animated || (instance->flags & INSTANCE_FLAG_LITE)) {
        RotationScaled(&m[0], instance->rotation, instance->scale);
        m[0].SetTranslation(instance->position);
        // The other segments share matrix 0, as the rigid computation places
        // them: an instance that never moves is never recomputed, and its
        // segments would otherwise hold whatever the allocation held.
        const ptrdiff_t held = !animated && instance->matrixBuffers[0] && instance->matrixBuffers[1]
                                   ? instance->matrixBuffers[1] - instance->matrixBuffers[0]
                                   : 1;
        // The distance between the two buffers tells how many matrices each holds: if the second
        // starts 3 matrices after the first, m[1] and m[2] are filled from m[0]. With a single
        // buffer, or for an animated lite instance, held is 1 and nothing more is copied.
        for (ptrdiff_t i = 1; i < held; ++i) m[i] = m[0];
        if (instance->previousMatrices)
            for (ptrdiff_t i = 0; i < held; ++i) instance->previousMatrices[i] = m[0];
        return;
    }
    Matrix& root = m[-1];
    RotationScaled(&root, instance->rotation, instance->scale);
    root.SetTranslation(instance->position);
    const ObjectModel* model = DrawnModel(instance);
    if (!model) return;
    // Parents must come before their children in the segment list, because m[segment.parent] is
    // read as already filled. Rotation and scale pass down unchanged and the offsets are added as
    // they stand: a parent at height 10 and an offset of 2 put the segment at 12.
    for (int32_t i = 0; i < model->segmentCount; ++i) {
        const ModelSegment& segment = model->segments[i];
        const Matrix& parent = segment.parent >= 0 ? m[segment.parent] : root;
        m[i] = parent;
        m[i].m[3][0] = parent.m[3][0] + segment.offset.x;
        m[i].m[3][1] = parent.m[3][1] + segment.offset.y;
        m[i].m[3][2] = parent.m[3][2] + segment.offset.z;
        m[i].m[3][3] = 1.0f;
    }
    BlendExtraSegments(instance, model);
    // The copy starts at segment 0 and takes in the extra segments; the root at m[-1] is not part
    // of it.
    if (instance->previousMatrices)
        memcpy(static_cast<void*>(instance->previousMatrices), m,
               sizeof(Matrix) * uint32_t(model->segmentCount + model->extraSegmentCount));
}

// One scratch block serves as the pose buffer for the whole pass. The earlier buffer is put back
// before the block is freed, so the animation code is not left pointing at released scratch
// memory, and the size freed must match the size taken.
void INSTANCE_UpdateAllMatrices(Instance* firstActive) {
    TRACE_NoteCall("INSTANCE_UpdateAllMatrices");
    PoseRecord* previous = ANIM_GetPoseBuffer();
    PoseRecord* block = static_cast<PoseRecord*>(MEM_ScratchAlloc(kAnimPoseBlockSize));
    ANIM_SetPoseBuffer(block);
    // Instances with a parent are skipped here, as the recursion reaches them after that parent;
    // updating them twice would flip their buffers twice.
    for (Instance* instance = firstActive; instance; instance = instance->next)
        if (!instance->parent) INSTANCE_UpdateMatrices(instance);
    ANIM_SetPoseBuffer(previous);
    MEM_ScratchFree(kAnimPoseBlockSize);
}

void INSTANCE_UpdateMatrices(Instance* instance) {
    const uint32_t f2 = instance->flags2;
    // Leaving here also leaves out the proxy and the children, since both are handled further
    // down.
    if ((f2 & INSTANCE_FLAG2_FROZEN) &&
        ((f2 & INSTANCE_FLAG2_POST_MOVE_OFF) || ((f2 & INSTANCE_FLAG2_SUSPENDED) && (instance->flags & INSTANCE_FLAG_HIDDEN))))
        return;
    // The first four conditions force a computation whatever else holds. Otherwise a sleeping
    // instance, or a sequence that holds the simulation, keeps the matrices, and only then is the
    // instance compared with its last state.
    const bool recompute = (instance->flags & INSTANCE_FLAG_NO_PROCESS) || (f2 & INSTANCE_FLAG2_NO_MOTION_NEXT) ||
                           !instance->matrices || !instance->previousMatrices ||
                           (!(f2 & INSTANCE_FLAG2_ASLEEP) && !(g_gameTracker.gameFlags2 & kGameFlag2Sequence) &&
                            !IsUnchanged(instance));
    if (recompute) {
        // The flip has to come before the computation: last pass's matrices become the previous
        // ones and the new ones overwrite the older buffer.
        INSTANCE_FlipMatrixBuffers(instance, OBJECT_HasAnimations(instance->object) ? 1 : 0);
        INSTANCE_ComputeSegmentMatrices(instance);
        instance->flags |= INSTANCE_FLAG_MATRICES_BUILT;
        const ObjectModel* model = DrawnModel(instance);
        // After a jump the new matrices are copied over the previous ones, so that the jump does
        // not read as motion. The count comes from the instance's own model, not the drawn one,
        // and leaves out the extra segments. The flag is cleared even when nothing could be
        // copied, so it acts for one pass.
        if (instance->flags2 & INSTANCE_FLAG2_NO_MOTION_NEXT) {
            const ObjectModel* own = instance->object->models && instance->model >= 0 &&
                                             instance->model < instance->object->modelCount
                                         ? instance->object->models[instance->model].Get()
                                         : nullptr;
            if (own && instance->matrices && instance->previousMatrices)
                memcpy(static_cast<void*>(instance->previousMatrices), instance->matrices,
                       sizeof(Matrix) * uint32_t(own->segmentCount));
            instance->flags2 &= ~INSTANCE_FLAG2_NO_MOTION_NEXT;
        }
        // Collision geometry and markup depend on the segment matrices, so they are refreshed only
        // when those were computed anew.
        if (instance->collisionGeometry) {
            PHYS_UpdateInstanceGeoms(instance->collisionGeometry, instance);
            if (model && model->markup) MARKUP_RefreshInstance(g_markupManager, instance);
        }
    }
    // Done for kept matrices too, so the proxy is set and updated even while the instance stands
    // still.
    if (instance->characterProxy) KeepProxyWithInstance(instance);
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) INSTANCE_UpdateMatrices(child);
}

void INSTANCE_ComputeSegmentMatrices(Instance* instance) {
    if (OBJECT_HasAnimations(instance->object))
        ComputeAnimated(instance);
    else
        ComputeRigid(instance);
}

// Blends from the segment matrices as they stand now, so it must follow the last change to them in
// a frame. Clearing the flag marks the freshly built matrices as dealt with.
void INSTANCE_UpdateExtraSegments(Instance* instance) {
    BlendExtraSegments(instance, DrawnModel(instance));
    instance->flags &= ~INSTANCE_FLAG_MATRICES_BUILT;
}

void INSTANCE_UpdateSoftParts(Instance* instance) {
    if (instance->flags3 & INSTANCE_FLAG3_SOFT_PARTS_ACTIVE) FX_UpdateSoftBodies(instance);
}

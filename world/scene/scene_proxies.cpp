/*
 * Gives the scene bounds and drawing for unit meshes and for instances. A unit mesh has a drawable
 * of its own, made at its first draw and released with the proxy. An instance uses its model's
 * drawable: its draw works out the fade, sets alpha, colour and light groups, draws with bones or
 * with one matrix, then takes alpha and light groups back. The bones are the segment matrices with
 * the model's pivots taken out.
 */
#include "world/scene/scene_proxies.h"

#include <algorithm>
#include <cstring>

#include "camera/camera.h"
#include "render/drawable_model.h"
#include "render/port/port.h"
#include "world/game_tracker.h"
#include "world/instance/draw_list.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

namespace {

// The scale of fade levels here: 0 is fully visible, 4096 not drawn at all.
constexpr float kFadeFull = 4096.0f;
constexpr float kAmbientShare = 0.3f;

Vector Midpoint(const Vector& a, const Vector& b) {
    return Vector((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

// Grows the box by a cube around the point: p.x 10 with r 3 makes it reach at least from 7 to 13
// in x. It never shrinks, so it needs a valid box to start from.
void Widen(Vector* min, Vector* max, const Vector& p, float r) {
    *min = Vector(std::min(min->x, p.x - r), std::min(min->y, p.y - r), std::min(min->z, p.z - r));
    *max = Vector(std::max(max->x, p.x + r), std::max(max->y, p.y + r), std::max(max->z, p.z + r));
}

}  // namespace

// --- Unit meshes --------------------------------------------------------------

UnitMeshProxy::~UnitMeshProxy() {
    if (m_drawable) m_drawable->Release();
}

bool UnitMeshProxy::GetBoundingSphere(Vector* centre, float* radius) {
    *centre = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // The word holds the bits of a float, so they are copied as they are; a cast would convert the
    // integer's value.
    memcpy(radius, &m_mesh->sphereWord, sizeof *radius);
    return true;
}

// Skipped while the mesh is hidden; the drawable is made on first use.
void UnitMeshProxy::Draw(const Matrix&) {
    if (m_mesh->flags & kUnitMeshHidden) return;
    if (!m_drawable) {
        DrawableModel* model = GFX_GetModelDrawable(m_mesh->model.Get());
        // The drawable stays null, so the next draw tries again.
        if (!model) return;
        m_drawable = model->CreateObjectDrawable();
    }
    // Works on a copy, so that taking the model's offset out does not add up in the mesh from draw
    // to draw. A translation of 100 with an offset of 20 draws at 80.
    Matrix matrix = m_mesh->matrix;
    const Vector& offset = m_mesh->model->offset;
    matrix.m[3][0] -= offset.x;
    matrix.m[3][1] -= offset.y;
    matrix.m[3][2] -= offset.z;
    m_drawable->SetMatrix(matrix);
    m_drawable->Draw();
}

// --- Instances ----------------------------------------------------------------

InstanceProxy::~InstanceProxy() = default;

bool InstanceProxy::GetBoundingSphere(Vector* centre, float* radius) {
    const ObjectModel* model = OBJECT_GetModel(m_instance->object, m_instance->drawModel);
    // One sphere fits a model with a single segment. Models with more answer false here and have
    // their box from GetBoundingBox.
    if (!model || model->segmentCount > 1) return false;
    *centre = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    *radius = model->boundingRadius;
    return true;
}

bool InstanceProxy::GetBoundingBox(Vector* min, Vector* max) {
    const ObjectModel* model = OBJECT_GetModel(m_instance->object, m_instance->drawModel);
    const Matrix* matrices = m_instance->matrices;
    if (!model || model->segmentCount <= 0 || !matrices) return false;
    Matrix toCentre;
    // The box is measured in the space of the centre segment. An index past the end is cut to the
    // last one: 7 in a model of 5 segments uses 4.
    MATH_InvertTransform(&toCentre, matrices[std::min<int32_t>(m_instance->centreSegment, model->segmentCount - 1)]);
    Vector p;
    // Starts as a single point, the origin of segment 0, so the box is valid even when no segment
    // records are there to widen it.
    toCentre.MulPoint(&p, matrices[0].Row(3));
    *min = *max = p;
    const DrawableModel* drawable = GFX_GetModelDrawable(model);
    const Vector* records = drawable ? drawable->SegmentRecords() : nullptr;
    for (int32_t s = 0; records && s < model->segmentCount; ++s) {
        Vector world, local;
        // Two records per segment are taken as opposite corners. Their midpoint goes through the
        // segment's matrix to the world and from there into centre space.
        matrices[s].MulPoint(&world, Midpoint(records[2 * s], records[2 * s + 1]));
        toCentre.MulPoint(&local, world);
        // Half of the first record's w is the reach on all axes, so the segment's rotation does
        // not matter.
        Widen(min, max, local, records[2 * s].w * 0.5f);
    }
    return true;
}

uint32_t InstanceProxy::GetLightMask() {
    return m_instance == g_gameTracker.playerInstance ? 8 : 4;
}

void InstanceProxy::Draw(const Matrix& matrix) {
    Instance* instance = m_instance;
    // Set before the early returns, so an instance counts as drawn even when nothing is drawn
    // below.
    instance->flags |= INSTANCE_FLAG_DRAWN;
    const ObjectData* object = instance->object;
    if ((object->flags & kObjectNeverQueued) || (instance->flags2 & INSTANCE_FLAG2_NOT_QUEUED)) return;
    const InstanceDrawFade fade = SCENE_InstanceDrawFade(instance, g_camera.mode);
    // Comes before drawModel is read, so that a detail model chosen here can still be used in this
    // draw.
    if (instance->fade * kFadeFull != kFadeFull && (object->flags & kObjectUsesDetail) && instance->model == 0)
        INSTANCE_ChooseDetailModel(instance, instance->cameraDistanceSq);
    const ObjectModel* model = OBJECT_GetModel(object, instance->drawModel);
    DrawableModel* drawable = model ? GFX_GetModelDrawable(model) : nullptr;
    const uint32_t lightMask = instance->filterMask | instance->filterMask2;
    // The exact comparison works because SCENE_InstanceDrawFade clamps to kFadeFull. A mask with
    // all bits set draws nothing either.
    if (fade.fade == kFadeFull || lightMask == 0xFFFFFFFFu || !drawable) return;

    const bool faded = fade.fade > 0.0f && fade.style == 0;
    // Just style 0 fades by alpha: a level of 1024 gives 1 - 1024 / 4096 = 0.75. Other styles are
    // drawn here without it.
    if (faded) drawable->SetAlpha(-1, 1.0f - fade.fade / kFadeFull);
    Vector colour = GFX_GetUnitBlendColor();
    colour.Scale(kAmbientShare);
    if (instance->flags2 & INSTANCE_FLAG2_MARKED_DRAW)
        for (int c = 0; c < 3; ++c) (&colour.x)[c] += float(instance->tint[c]) / 255.0f;
    // Set after the scaling and tinting, so those do not decide the final w.
    colour.w = 1.0f;
    drawable->SetColour(-1, colour);
    // Light groups are numbered from 1, so mask bit 0 switches group 1 and bit 31 group 32.
    for (int32_t bit = 0; bit < 32; ++bit)
        if (lightMask & (1u << bit)) drawable->SetLightGroup(bit + 1, true);
    if (drawable->BoneCount() > 0 && instance->matrices) {
        SCENE_ConvertBones(instance->matrices, model->segments, model->segmentCount, drawable->BoneCount(), &m_bones);
        drawable->DrawBones(m_bones.Data(), int32_t(m_bones.Count()));
    } else {
        drawable->DrawMatrix(matrix);
    }
    // Alpha and light groups are state of the drawable, so they are undone here with the same mask
    // and do not carry over to its next draw.
    if (faded) drawable->SetAlpha(-1, 1.0f);
    for (int32_t bit = 0; bit < 32; ++bit)
        if (lightMask & (1u << bit)) drawable->SetLightGroup(bit + 1, false);
}

// A parent index that does not name an earlier segment is taken as none:
// its pivot is not known yet in this pass.
void SCENE_ConvertBones(const Matrix* segmentMatrices, const ModelSegment* segments, int32_t segmentCount,
                        int32_t bones, GrowableArray<Matrix>* out) {
    out->Resize(uint32_t(bones), MATH_IdentityMatrix);
    Vector pivots[kMaxModelSegments + 1];
    for (int32_t i = 0; i < bones; ++i) {
        Matrix& bone = (*out)[uint32_t(i)];
        // The second test keeps `i` inside `pivots`, whose last index is kMaxModelSegments. Bones
        // without a segment get the identity.
        if (i >= segmentCount || i > kMaxModelSegments) {
            bone = MATH_IdentityMatrix;
            continue;
        }
        Vector pivot = segments[i].offset;
        const int32_t parent = segments[i].parent;
        // Segment offsets are relative to the parent, so pivots add up along the chain: a root at
        // 10 and a child at 5 give the child 15.
        if (parent >= 0 && parent < i) pivot.Add(pivots[parent]);
        pivots[i] = pivot;
        const Vector minus(-pivot.x, -pivot.y, -pivot.z, 0.0f);
        Vector translation;
        // Moving by the negative pivot first makes a model-space point at the pivot land on the
        // segment's origin. With no rotation, a translation of 100 and a pivot of 15, the bone
        // moves by 85, and a point at 20 ends at 105.
        MATH_TransformPoint(&translation, segmentMatrices[i], minus);
        bone = segmentMatrices[i];
        bone.SetTranslation(translation);
    }
}

InstanceDrawFade SCENE_InstanceDrawFade(const Instance* instance, int32_t cameraMode) {
    InstanceDrawFade result{instance->fade * kFadeFull, instance->fadeMode};
    float near;
    // `near` has no value unless the call answers true, so it is read just inside this branch. It
    // then replaces the instance's own level.
    if ((instance->object->flags2 & kObjectFadesNearCamera) &&
        INSTANCE_NearCameraFade(cameraMode, instance->cameraDistanceSq, &near)) {
        result.fade = near;
        // Unseen keeps the instance's own style.
        if (near < kFadeFull) result.style = 0;
    }
    // Clamps both sources: an instance fade of 1.2 gives 4915.2, cut to 4096.
    result.fade = std::clamp(result.fade, 0.0f, kFadeFull);
    return result;
}

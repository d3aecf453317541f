/*
 * Gathers the frame's visible instances into a fixed list, then draws it. INSTANCE_ResetDrawList
 * has to come first, as it empties the list and clears the drawn flags. The collect functions then
 * walk the full and light-weight active lists for one unit; an instance that passes the view test
 * is flagged drawn and, unless its flags or a full list prevent it, queued with a mirror code.
 * INSTANCE_DrawList later turns the entries into model draws, chosen by fade, fade style and draw
 * state. Both halves share the count in the game tracker and the camera g_camera.
 */
#include "world/instance/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/shadow_projector.h"
#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/trace/call_record.h"
#include "fx/player_overlay.h"
#include "platform/host/host.h"
#include "render/port/model_draw.h"
#include "render/port/texture_anim.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/units/light_format.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"

DrawListEntry g_drawList[kDrawListCapacity];

namespace {

// Read only by INSTANCE_RefreshShadowList; the shadow collection in INSTANCE_ProbeGroundAll does
// not consult it.
bool s_shadowsEnabled = true;

// Draw flags handed to the model draw.
constexpr uint32_t kDrawFlag20 = 0x20;
constexpr uint32_t kDrawFlagMaskFade = 0x200;
constexpr uint32_t kDrawFlag400 = 0x400;
constexpr uint32_t kDrawFlagCarried = 0x800;
constexpr uint32_t kDrawMirrorInView = 0x1001;
constexpr uint32_t kDrawMirrorInViewFaded = 0x1101;
constexpr uint32_t kDrawMirrorOnGround = 0x1;

// Fades run against opacity: 0 is opaque and 4096 invisible, so a larger number is a fainter draw.
// kFadeLeast keeps the clamped passes from reaching 0, the opaque value.
constexpr int32_t kFadeOpaque = 0;
constexpr int32_t kFadeInvisible = 4096;
constexpr int32_t kFadeHalf = 2048;
constexpr int32_t kFadeLeast = 32;

// The near-camera fade, in scaled squared distances: nothing is drawn within
// 480 units, and it fades in up to 1024 units.
constexpr float kNearFadeHidden = 230400.0f;
constexpr float kNearFadeEnd = 1048576.0f;
constexpr float kNearFadeRange = 1024.0f;
// 4096 / (1024 - 480), so the fade falls from 4096 at 480 units to 0 at 1024.
constexpr float kNearFadeScale = 7.529412f;

// Camera passes without the near-camera fade.
constexpr int32_t kPassNoNearFadeA = 11;
constexpr int32_t kPassNoNearFadeB = 12;

constexpr uint8_t kSpecialDrawStates = 0x10;
constexpr float kWaterMirrorAbove = 16.0f;

const char* const kCinematicNames[] = {"cine_nyra", "costume_nyra"};

Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The point culling and distance fades measure from.
Vector CentreOf(const Instance* instance) {
    return instance->matrices ? Translation(instance->matrices[instance->centreSegment]) : instance->position;
}

float DistanceSq(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Distances are measured as if the camera's projection distance were 512.
float DistanceScale(const Camera& view) {
    if (view.projectionDistance <= 0.0f) return 1.0f;
    // Squared because it multiplies squared distances: a projection distance of 1024 gives 0.25,
    // so an object 2000 units away counts as 1000 units away.
    const float s = 512.0f / view.projectionDistance;
    return s * s;
}

int32_t ClampFade(int32_t fade) {
    return std::clamp(fade, kFadeLeast, kFadeInvisible);
}

// Level code may leave any fade, far outside 0 to 4096 (a NaN arrives as the
// least integer): the doubled fades of the styles are worked out in 64 bits
// and clamped as each draw allows.
int32_t ClampFadeWide(int64_t fade) {
    return int32_t(std::clamp<int64_t>(fade, kFadeLeast, kFadeInvisible));
}

// Set by the first entry dropped from a full list, until the next frame's.
bool s_fullReported;

// The view test of the centre mirrored about a height.
int32_t MirrorTest(const Camera& view, Vector centre, float height, float radius) {
    // Reflects z about the plane: a centre at 130 over a height of 100 is tested at 70. The centre
    // is a copy, so the caller's stays as it was.
    centre.z = 2.0f * height - centre.z;
    return INSTANCE_ViewSphereTest(view, centre, radius);
}

void AddInstancesOf(Instance* list, const Camera& view, StreamUnit* slot, bool cinematicOnly) {
    for (Instance* instance = list; instance; instance = instance->next) {
        if (instance->unitId != slot->unitId || (instance->flags & INSTANCE_FLAG_HIDDEN)) continue;
        if (cinematicOnly) {
            const char* name = instance->object ? instance->object->name.Get() : nullptr;
            if (!name || (!strstr(name, kCinematicNames[0]) && !strstr(name, kCinematicNames[1]))) continue;
        }
        INSTANCE_AddToDrawList(view, instance, slot->data);
    }
}

void Collect(StreamUnit* slot, bool cinematicOnly) {
    if (!slot) return;
    // The player is mirrored in the unit's water plane unless she stands
    // over reflective ground.
    Instance* player = g_gameTracker.playerInstance;
    const bool lendReflection = player && !player->overReflectiveGround;
    const uint32_t playerFlags3 = player ? player->flags3 : 0;
    // The flag is lent only while collecting, so that MirrorCode tests the player against the
    // water plane. It is put back below, which is why DrawEntry has to add the player's water copy
    // itself.
    if (lendReflection) player->flags3 |= INSTANCE_FLAG3_REFLECT_IN_VIEW;
    AddInstancesOf(g_instanceActiveList, g_camera, slot, cinematicOnly);
    AddInstancesOf(g_liteActiveList, g_camera, slot, cinematicOnly);
    // Only the lent bit is restored from the saved word; other flags3 bits changed meanwhile are
    // kept.
    if (lendReflection)
        player->flags3 =
            (player->flags3 & ~INSTANCE_FLAG3_REFLECT_IN_VIEW) | (playerFlags3 & INSTANCE_FLAG3_REFLECT_IN_VIEW);
}

// The mirror code of an entry: the instance's copy mirrored about the
// ground below it, about its parent's ground, or in the unit's water plane.
int16_t MirrorCode(const Camera& view, Instance* instance, const StreamUnitData* unitData, const Vector& centre,
                   float radius) {
    constexpr int16_t kNone = -1;
    const bool inView = instance->flags3 & INSTANCE_FLAG3_REFLECT_IN_VIEW;
    // An instance with no reflection of its own can still borrow its parent's ground, so that a
    // child appears in the mirror along with its parent.
    if (!instance->overReflectiveGround && !inView) {
        const Instance* parent = instance->parent;
        if (!parent || !parent->overReflectiveGround) return kNone;
        const float height = parent->groundPoint.z;
        // The ground point takes the parent's height before the view test, so it stays changed
        // even when the mirrored copy turns out to be unseen.
        instance->groundPoint = Vector(instance->position.x, instance->position.y, height);
        if (MirrorTest(view, centre, height, radius) != 0) return kNone;
        // DrawPlain looks at this flag to choose the ground mirror pass; the code 0 alone would
        // draw no copy.
        instance->overReflectiveGround = 1;
        return 0;
    }
    if (inView) {
        const UnitWaterPlane* water = unitData ? unitData->waterPlane.Get() : nullptr;
        if ((view.viewKinds & kCameraUnderWaterBits) || !water || water->height == kWaterHeightNone) return kNone;
        float height = water->height;
        if (instance->physicsBody && instance->matrices) {
            MATH_TransformPoint(&instance->groundPoint, instance->matrices[0], instance->reflectionOffset);
        } else {
            instance->groundPoint = instance->position;
            // Caps the plane at 16 units above the instance: with the position at z = 50 and water
            // at 100, the copy is tested about 66.
            height = std::min(height, instance->position.z + kWaterMirrorAbove);
        }
        return MirrorTest(view, centre, height, radius) == 0 ? 0 : kNone;
    }
    return MirrorTest(view, centre, instance->groundPoint.z, radius) == 0 ? 0 : kNone;
}

// One model draw of an entry; a marked draw has flags2 bit 0x40000000 set
// for its length.
void Draw(const DrawListEntry& entry, int32_t fade, uint32_t flags, bool marked = false) {
    Instance* instance = entry.instance;
    // The bit is cleared after the draw whatever it was before, so it cannot hold any lasting
    // state.
    if (marked) instance->flags2 |= INSTANCE_FLAG2_MARKED_DRAW;
    GFX_DrawInstanceModel(instance, fade, flags);
    if (marked) instance->flags2 &= ~INSTANCE_FLAG2_MARKED_DRAW;
}

// The draws of a faded instance by its fade style.
void DrawFaded(const DrawListEntry& entry, int32_t o, int32_t style, uint32_t f) {
    Instance* instance = entry.instance;
    // The fade o is neither 0 nor 4096 here, since DrawEntry handles those itself, but it may
    // still lie outside that range, hence the clamps. A style outside 0 to 8 draws no pass in this
    // switch.
    switch (style) {
        case 0:
            Draw(entry, kFadeOpaque, f | 4);
            Draw(entry, ClampFade(o), f);
            break;
        case 1:
        case 3: {
            const int32_t c = ClampFade(o);
            Draw(entry, kFadeOpaque, f | 0x14);
            // This pass is strongest at half fade: c = 2048 gives 4096 - 2048 * 2048 / 4096 =
            // 3072, while c near either end brings it back towards 4096, invisible. With c within
            // 32 to 4096 the product fits in 32 bits.
            Draw(entry, kFadeInvisible - (kFadeInvisible - c) * c / kFadeInvisible, f | (style == 1 ? 10 : 2),
                 style == 3);
            Draw(entry, c, f);
            break;
        }
        case 2:
        case 4: {
            const uint32_t e = style == 2 ? 10 : 2;
            if (o < kFadeHalf) {
                // In the first half this pass strengthens as o rises while the model stays opaque:
                // o = 1024 gives 2 * (2048 - 1024) = 2048, and o just under 2048 reaches the least
                // fade, 32.
                Draw(entry, ClampFadeWide(2 * (int64_t(kFadeHalf) - o)), f | e, style == 4);
                Draw(entry, kFadeOpaque, f);
            } else {
                // In the second half the flagged pass itself fades out: o = 3072 gives k = 2048.
                // At exactly 2048, k is 0 and goes through unclamped, so the halves meet fully
                // opaque and the 0x14 pass is left out.
                const int64_t k = 2 * int64_t(o) - kFadeInvisible;
                if (k > 0) Draw(entry, kFadeOpaque, f | 0x14);
                Draw(entry, k > 0 ? ClampFadeWide(k) : int32_t(k), f | e, style == 4);
            }
            break;
        }
        case 5:
        case 6: {
            const uint32_t e = (style == 5 ? 8 : 0) | kDrawFlag400;
            if (o < kFadeHalf) {
                Draw(entry, ClampFadeWide(2 * int64_t(o)), f);
                Draw(entry, kFadeOpaque, f | e, true);
            } else {
                const int64_t k = 2 * int64_t(o) - kFadeInvisible;
                if (k > 0) Draw(entry, kFadeOpaque, f | 0x14);
                Draw(entry, k > 0 ? ClampFadeWide(k) : int32_t(k), f | e, true);
            }
            break;
        }
        case 7:
        case 8: {
            // The tint scale peaks at half fade; outside 0 to 4096 it is none.
            const int64_t wide = o < kFadeHalf ? 2 * int64_t(o) : 2 * (int64_t(kFadeInvisible) - o);
            // With o = 1024, k is 2048, so a tint byte of 200 becomes 100 in style 7 and 50 + 128
            // = 178 in style 8. At the peak, k = 4096, style 8 maps 255 to 127 + 128 = 255, which
            // still fits the byte.
            const int32_t k = int32_t(std::clamp<int64_t>(wide, 0, kFadeInvisible));
            uint8_t saved[3];
            memcpy(saved, instance->tint, sizeof saved);
            for (uint8_t& c : instance->tint)
                c = style == 7 ? uint8_t(c * k / kFadeInvisible) : uint8_t(c * k / (2 * kFadeInvisible) + 128);
            Draw(entry, kFadeOpaque, f, true);
            // The tint belongs to the instance, not to the entry, so without this the change would
            // compound from draw to draw.
            memcpy(instance->tint, saved, sizeof saved);
            break;
        }
        default:
            break;
    }
    // While fading, only the in-view flag earns a copy; a mirror code gained over reflective
    // ground alone draws none here. Style 0 hands on the raw fade, the other styles draw their
    // copy opaque.
    if (entry.mirrorCode == 0 && (instance->flags3 & INSTANCE_FLAG3_REFLECT_IN_VIEW)) {
        if (style == 0)
            Draw(entry, o, f | kDrawMirrorInViewFaded);
        else
            Draw(entry, kFadeOpaque, f | kDrawMirrorInView);
    }
}

// Special draw states 16 to 23 draw twice: a pass with its own flags in
// state 0, then a faint pass in state 3 or 4.
void DrawSpecialState(const DrawListEntry& entry, uint32_t f) {
    Instance* instance = entry.instance;
    const uint8_t state = instance->drawState;
    uint32_t flags = f | 10;
    if (state == 18 || state == 19)
        flags = f | kDrawFlag400;
    else if (state == 20 || state == 21)
        flags = f | 8 | kDrawFlag400;
    else if (state == 22 || state == 23)
        flags = f | 2;
    // The state is swapped in the instance itself and has to be put back, or the next frame would
    // no longer take this path. State 18, for example, makes a marked pass with flag 0x400, then a
    // pass in state 3 at fade 32; state 19 does the same with state 4.
    instance->drawState = 0;
    Draw(entry, kFadeOpaque, flags, state >= 18 && state <= 23);
    instance->drawState = (state & 1) == 0 ? 3 : 4;
    Draw(entry, kFadeLeast, f);
    instance->drawState = state;
}

void DrawPlain(const DrawListEntry& entry, int32_t fade, uint32_t f) {
    Instance* instance = entry.instance;
    // This path ignores both the fade and the mirror code, so these states get no mirrored copy
    // here.
    if (instance->drawState & kSpecialDrawStates) {
        DrawSpecialState(entry, f);
        return;
    }
    Draw(entry, fade, f);
    if (entry.mirrorCode != 0) return;
    if (instance->flags3 & INSTANCE_FLAG3_REFLECT_IN_VIEW)
        Draw(entry, fade, f | kDrawMirrorInView);
    else if (instance->overReflectiveGround)
        Draw(entry, fade, f | kDrawMirrorOnGround);
}

void DrawEntry(const Camera& view, const DrawListEntry& entry, float scale) {
    Instance* instance = entry.instance;
    const ObjectData* object = instance->object;
    int32_t o = MATH_TruncateToInt32(instance->fade * float(kFadeInvisible));
    // Level of detail only replaces model 0: an instance switched to another model keeps it, and
    // an invisible one skips the choice.
    if (o != kFadeInvisible && (object->flags & kObjectUsesDetail) && instance->model == 0)
        INSTANCE_ChooseDetailModel(instance, scale * DistanceSq(view.position, instance->position));

    uint32_t f = 0;
    if (instance->flags2 & INSTANCE_FLAG2_DRAW_FLAG_20) f |= kDrawFlag20;
    if (instance->flags2 & INSTANCE_FLAG2_DRAW_FLAG_400) f |= kDrawFlag400;
    if (instance->fadeMode & 0x80) f |= kDrawFlagMaskFade;
    if (instance->flags2 & INSTANCE_FLAG2_CARRIED) f |= kDrawFlagCarried;
    int32_t style = instance->fadeMode;

    float near;
    if ((object->flags2 & kObjectFadesNearCamera) &&
        INSTANCE_NearCameraFade(view.mode, scale * DistanceSq(view.position, CentreOf(instance)), &near)) {
        if (near >= float(kFadeInvisible)) return;
        // The near-camera fade overrides the instance's own fade and style. At 800 scaled units it
        // is 224 * 7.529412, cut to 1686.
        o = int32_t(near);
        style = 0;
    }
    if (o == kFadeInvisible) return;
    if (o == kFadeOpaque || instance->drawState != 0)
        DrawPlain(entry, instance->drawState != 0 ? kFadeOpaque : o, f);
    else
        DrawFaded(entry, o, style, f);

    if (instance != g_gameTracker.playerInstance) return;
    // The player's water copy, drawn here because the flag that earned the code 0 was taken back
    // after collecting.
    if (!instance->overReflectiveGround && entry.mirrorCode == 0)
        Draw(entry, instance->drawState != 0 ? kFadeOpaque : o, f | kDrawMirrorInView);
    if (instance->burnType != 0) FX_DrawPlayerOverlay(instance, instance->drawState != 0 ? kFadeOpaque : o, f);
}

void ClearDrawn(Instance* list) {
    for (Instance* instance = list; instance; instance = instance->next) instance->flags &= ~INSTANCE_FLAG_DRAWN;
}

}  // namespace

void INSTANCE_ResetDrawList() {
    TRACE_NoteCall("INSTANCE_ResetDrawList");
    g_gameTracker.drawListCount = 0;
    s_fullReported = false;
    ClearDrawn(g_instanceActiveList);
    ClearDrawn(g_liteActiveList);
}

void STREAM_CollectUnitInstances(StreamUnit* slot) {
    TRACE_NoteCall("STREAM_CollectUnitInstances");
    Collect(slot, false);
}

void STREAM_CollectCinematicInstances(StreamUnit* slot) {
    Collect(slot, true);
}

int32_t INSTANCE_ViewSphereTest(const Camera& view, const Vector& centre, float radius) {
    return CAMERA_SphereInFrustum(Vector(centre.x, centre.y, centre.z), radius, &view) ? 0 : -1;
}

void INSTANCE_AddToDrawList(const Camera& view, Instance* instance, const StreamUnitData* unitData) {
    const Vector centre = CentreOf(instance);
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    const float radius = model ? model->boundingRadius : 0.0f;
    if (INSTANCE_ViewSphereTest(view, centre, radius) != 0) return;
    if (!(instance->flags & INSTANCE_FLAG_NO_TEXTURE_ANIM)) {
        if (const ObjectModel* drawn = OBJECT_GetModel(instance->object, instance->drawModel))
            GFX_AnimateTextures(drawn->textureScroll.Get(), drawn->textureFrames.Get());
    }
    // Set before the queue tests, so an instance that is never queued, or is dropped from a full
    // list, still counts as drawn; the ground probe pass depends on this flag.
    instance->flags |= INSTANCE_FLAG_DRAWN;
    if ((instance->object->flags & kObjectNeverQueued) || (instance->flags2 & INSTANCE_FLAG2_NOT_QUEUED)) return;
    int32_t& count = g_gameTracker.drawListCount;
    if (count >= kDrawListCapacity) {
        if (!s_fullReported) {
            s_fullReported = true;
            char text[160];
            snprintf(text, sizeof text,
                     "WARNING: the draw list is full (%d entries); %s and later instances are not drawn this frame\n",
                     kDrawListCapacity, instance->object->name.Get() ? instance->object->name.Get() : "an instance");
            HOST_DebugOutput(text);
        }
        return;
    }
    DrawListEntry& entry = g_drawList[count++];
    entry = {instance, 0, -1, 0.0f};
    entry.mirrorCode = MirrorCode(view, instance, unitData, centre, radius);
}

void INSTANCE_ChooseDetailModel(Instance* instance, float distanceSq) {
    const ObjectData* object = instance->object;
    // Farthest level first, as an instance beyond both distances would pass both tests. With
    // distances 1000 and 2000, one at 1500 fails level 1 (2250000 against 4000000) and takes level
    // 0's model. A level without a model falls through to the next.
    for (int level = 1; level >= 0; --level) {
        const float limit = float(object->detailDistances[level]);
        if (object->detailModels[level] != kNoDetailModel && distanceSq > limit * limit) {
            INSTANCE_SetDrawModel(instance, object->detailModels[level]);
            return;
        }
    }
    INSTANCE_SetDrawModel(instance, 0);
}

bool INSTANCE_NearCameraFade(int32_t cameraMode, float distanceSq, float* fade) {
    // On false the fade is left unwritten, so the caller must test the result before using it.
    if (cameraMode == kPassNoNearFadeA || cameraMode == kPassNoNearFadeB || distanceSq >= kNearFadeEnd) return false;
    *fade =
        distanceSq < kNearFadeHidden ? float(kFadeInvisible) : (kNearFadeRange - sqrtf(distanceSq)) * kNearFadeScale;
    return true;
}

void INSTANCE_DrawList() {
    TRACE_NoteCall("INSTANCE_DrawList");
    const Camera& view = g_camera;
    const float scale = DistanceScale(view);
    for (int32_t i = 0; i < g_gameTracker.drawListCount; ++i) DrawEntry(view, g_drawList[i], scale);
}

void INSTANCE_RefreshShadowList() {
    TRACE_NoteCall("INSTANCE_RefreshShadowList");
    // Cleared before the switch is read, so with shadows off the list ends up empty rather than
    // stale.
    SHADOW_ClearList(g_shadowProjectorList);
    if (!s_shadowsEnabled) return;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next)
        if (instance->object->shadowByte != 0xFF) SHADOW_CollectForInstance(instance);
}

void INSTANCE_SetShadowsEnabled(bool on) {
    s_shadowsEnabled = on;
}

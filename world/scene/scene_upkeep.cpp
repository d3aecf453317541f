/*
 * Brings the scene in line with the game's units, instances and lights before a frame is drawn.
 * STREAM_UpdatePhysicsWorld runs the passes in a fixed order: waiting shifts, then the object
 * update and light relink that a unit's arrival asks for, then the passes that place and switch
 * objects and lights. The first three run only when a flag in g_sceneGlue asks, and the flag is
 * cleared once the work is done. Without a scene nothing happens, and without a draw unit only the
 * flagged work is done.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "cine/cine_lighting.h"
#include "core/math/geometry.h"
#include "core/trace/call_record.h"
#include "render/light_description.h"
#include "render/scene/scene.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lights.h"
#include "world/instance/lite_instance.h"
#include "world/scene/scene_state.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/stream_units.h"

// The scene's upkeep before each drawn frame.

namespace {

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

void MoveTranslation(Matrix* m, const Vector& d) {
    m->m[3][0] += d.x;
    m->m[3][1] += d.y;
    m->m[3][2] += d.z;
}

// Every cell group not yet where the world shift put the scene is moved by
// the rest, with its unit's lights.
void ApplyPendingShift(SceneGlueState& glue) {
    for (StreamUnit& slot : g_streamUnits) {
        CellGroup* group = slot.cellGroup;
        if (slot.state != UNITSTATE_LOADED || !group) continue;
        Vector* pending = SCENE_PendingGroupShift(group);
        // What the group asked for, less what the scene has already been moved by: with glue.shift
        // at x 100, a group that also asked for 100 gets 0 and stays, and one that asked for 130
        // is moved by 30.
        const Vector d = Minus(*pending, glue.shift);
        if (!d.IsNearZero()) {
            group->Translate(d);
            const UnitGeometry* geometry = slot.data->geometry;
            for (int32_t i = 0; geometry && i < geometry->lightCount; ++i)
                if (SceneLight* light = geometry->lights[i].sceneLight) {
                    Matrix m = light->GetMatrix();
                    MoveTranslation(&m, d);
                    light->SetMatrix(m);
                }
        }
        *pending = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    glue.shift = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    glue.shiftPending = false;
}

void UpdateInstanceObject(Instance* instance) {
    const StreamUnit* slot = STREAM_FindUnit(instance->unitId);
    const bool unitHidden = !slot || slot->hidden;
    if (!instance->sceneObject && !unitHidden) SCENE_CreateInstanceObject(instance);
    SceneObject* object = static_cast<SceneObject*>(instance->sceneObject);
    if (!object) return;
    // An instance that must not show keeps its object, merely switched off. The test for matrices
    // also guards the read at the end of this function.
    if ((instance->flags & INSTANCE_FLAG_HIDDEN) || unitHidden || !instance->matrices) {
        if (object->IsEnabled()) object->SetEnabled(false);
        return;
    }
    // Lite instances have their home cell looked up from unitId again at each update; this pass
    // leaves that of the other instances alone.
    if (instance->flags & INSTANCE_FLAG_LITE) SCENE_MoveInstanceObject(instance, instance->unitId);
    if (!object->IsEnabled()) object->SetEnabled(true);
    object->SetMatrix(instance->matrices[instance->centreSegment]);
}

void UpdateUnitMeshes() {
    for (StreamUnit& slot : g_streamUnits) {
        const UnitGeometry* geometry = slot.state == UNITSTATE_LOADED ? slot.data->geometry.Get() : nullptr;
        for (int32_t i = 0; geometry && i < geometry->meshCount; ++i) {
            const UnitMesh& mesh = geometry->meshes[i];
            SceneObject* object = mesh.sceneObject;
            if (!object) continue;
            // Equal values mean the object is in the wrong state, on while hidden or off while
            // shown, so SetEnabled is called only on a change.
            if (object->IsEnabled() == bool(slot.hidden)) object->SetEnabled(!slot.hidden);
            if (mesh.flags & kUnitMeshHidden) object->SetMatrix(mesh.matrix);
        }
    }
}

// Distance of the camera from the light's axis: the segment from its
// position along row 2 of its matrix.
float AxisDistance(const Matrix& m, float length, const Vector& eye) {
    const Vector a = m.Row(3);
    const Vector b(a.x + m.m[2][0] * length, a.y + m.m[2][1] * length, a.z + m.m[2][2] * length);
    return MATH_DistancePointSegment(a, b, eye);
}

bool IsConsidered(const UnitLight& light) {
    // Under a lighting override the enabled field is not read: a flagged light counts when its set
    // name is empty or equals the active one, compared over no more than the field's size.
    if (!CINE_LightingOverride()) return light.enabled != 0;
    if (!(light.flags & kUnitLightInLightSet)) return false;
    if (light.lightSet[0] == 0) return true;
    const char* name = CINE_GetLightSetName();
    return name && strncmp(light.lightSet, name, sizeof light.lightSet) == 0;
}

// Whether the light is on, and how strongly, seen from the camera.
bool LightFactor(const UnitLight& light, const SceneLight& scene, float* factor) {
    *factor = 1.0f;
    if (!IsConsidered(light)) return false;
    if (!(light.flags & kUnitLightDistanceFade)) return true;
    const Vector& eye = g_camera.position;
    float d;
    if (light.description->kind == LIGHTKIND_POINT) {
        d = MATH_Distance(scene.GetMatrix().Row(3), eye) - light.radius;
    } else {
        d = AxisDistance(scene.GetMatrix(), light.axisLength, eye);
    }
    d = std::max(d, 0.0f);
    const float fade = light.fade;
    // Fading starts at range less the smaller of half the fade and 30% of the range, and ends one
    // fade further out. With range 1000 and fade 400 the light is full up to 800 and off from
    // 1200, and at 1000 the factor is 1 - 200 / 400 = 0.5.
    const float reach = light.range + fade - std::min(fade * 0.5f, light.range * 0.3f);
    if (d >= reach) return false;
    // A fade of 0 never reaches this division, because the fade then starts at reach itself, where
    // the line above has already returned.
    if (d >= reach - fade) *factor = 1.0f - (d - (reach - fade)) / fade;
    return true;
}

void UpdateUnitLights() {
    for (StreamUnit& slot : g_streamUnits) {
        UnitGeometry* geometry = slot.state == UNITSTATE_LOADED ? slot.data->geometry.Get() : nullptr;
        for (int32_t i = 0; geometry && i < geometry->lightCount; ++i) {
            const UnitLight& light = geometry->lights[i];
            SceneLight* scene = light.sceneLight;
            if (!scene) continue;
            float factor = 1.0f;
            const bool on = !slot.hidden && LightFactor(light, *scene, &factor);
            if (scene->IsEnabled() != on) scene->SetEnabled(on);
            if (!on) continue;
            // The factor is applied to the stored base intensity each time, so fading does not
            // build up from one update to the next.
            const float intensity = (light.flags & kUnitLightHasIntensity) ? light.intensity : light.description->intensity;
            if (RendererLight* renderer = scene->GetRendererLight()) renderer->SetIntensity(intensity * factor);
        }
    }
}

void UpdateDynamicLights(SceneGlueState& glue) {
    PtrVector<SceneLight>& made = glue.lists->frameLights;
    // The last update's lights are released and the list emptied before new ones are asked for,
    // since KeepFrameLight appends to this same list.
    for (SceneLight* light : made) light->Release();
    made.SetCount(0);
    LIGHT_AddSceneLights();
}

}  // namespace

void STREAM_UpdatePhysicsWorld() {
    TRACE_NoteCall("STREAM_UpdatePhysicsWorld");
    SceneGlueState& glue = g_sceneGlue;
    if (!glue.scene) return;
    if (glue.shiftPending) ApplyPendingShift(glue);
    if (glue.dirty) {
        glue.scene->UpdateAllObjects();
        glue.dirty = false;
    }
    if (glue.relinkPending) {
        glue.scene->RelinkLights();
        glue.relinkPending = false;
    }
    if (!g_gameTracker.drawUnitData) return;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) UpdateInstanceObject(instance);
    for (Instance* instance = g_liteActiveList; instance; instance = instance->next) UpdateInstanceObject(instance);
    UpdateUnitMeshes();
    UpdateUnitLights();
    UpdateDynamicLights(glue);
}

#include "world/scene/unit_scene_glue.h"

#include <algorithm>

#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "core/util/handle.h"
#include "platform/pc/fatal_error.h"
#include "render/light_description.h"
#include "render/pc/device_manager.h"
#include "render/pc/render_device.h"
#include "render/scene.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/scene/scene_proxies.h"
#include "world/scene/scene_state.h"
#include "world/units/stream_units.h"

SceneGlueState g_sceneGlue;

namespace {

constexpr uint32_t kSceneKey[2] = {0, 1};
constexpr float kTemplateFalloff = 0.02f;
constexpr uint32_t kLightOptionBits = 0xF;
constexpr uint32_t kCellMaskFirstExtra = 2;

// The cell group's listener: a unit and three arrays of its own.
class UnitCellListener final : public HandleOwner {
public:
    explicit UnitCellListener(StreamUnit* unit) : m_unit(unit) {}
    StreamUnit* Unit() const { return m_unit; }

private:
    StreamUnit* m_unit;
    PtrVector<void> m_arrays[3];
};

class ScenePlacementCallback final : public ScenePlacement {
public:
    bool Place(void* cellObject, void* group, Matrix* matrix) override {
        return SCENE_PlaceGeometryGroup(cellObject, group, matrix);
    }
};

ScenePlacementCallback s_placement;

LightTemplate* BuiltInTemplate(uint32_t kind) {
    LightTemplate* light = new LightTemplate;
    light->kind = kind;
    for (int table = 0; table < 2; ++table)
        for (int i = 0; i < 256; ++i) {
            const float x = float(i) / 255.0f;
            light->attenuation[table][i] = 1.0f - x * x;
        }
    light->falloff = kTemplateFalloff;
    return light;
}

Vector ColourOf(const uint8_t* bytes) {
    return Vector(float(bytes[0]) / 255.0f, float(bytes[1]) / 255.0f, float(bytes[2]) / 255.0f, 1.0f);
}

void AddToTranslation(Matrix* m, const Vector& v) {
    m->m[3][0] += v.x;
    m->m[3][1] += v.y;
    m->m[3][2] += v.z;
}

UnitGeometry* GeometryOf(StreamUnit* slot) {
    return slot->data ? slot->data->geometry.Get() : nullptr;
}

void MakeUnitLight(StreamUnit* slot, UnitLight* light) {
    LightDescription* description = light->description;
    if (!description->runtimeTemplate) description->runtimeTemplate = RENDER_MakeLightTemplate(*description);
    SceneLight* scene = g_sceneGlue.scene->CreateLight(description->runtimeTemplate);
    scene->SetOn(false);
    scene->SetCellGroup(slot->cellGroup);
    scene->SetShadow(light->castsShadow != 0);
    if (light->flags & kUnitLightHasRange) scene->SetRange(light->range);
    if (light->flags & kUnitLightHasColours)
        scene->SetColours(ColourOf(light->colours[0]), ColourOf(light->colours[1]));
    if (light->flags & kUnitLightHasIntensity) scene->SetIntensity(light->intensity);
    Matrix matrix = light->matrix;
    AddToTranslation(&matrix, slot->data->worldOffset);
    scene->SetMatrix(matrix);
    scene->SetOptions(light->options & kLightOptionBits);
    light->sceneLight = scene;
}

void ReleaseMeshObjects(StreamUnit* slot) {
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t i = 0; geometry && i < geometry->meshCount; ++i) {
        UnitMesh& mesh = geometry->meshes[i];
        if (!mesh.sceneObject) continue;
        mesh.sceneObject->Release();
        mesh.sceneObject = nullptr;
    }
}

// The templates made from the unit's light descriptions lie in the unit's
// data: they go with it.
void ReleaseUnitLights(StreamUnit* slot) {
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t i = 0; geometry && i < geometry->lightCount; ++i) {
        UnitLight& light = geometry->lights[i];
        if (light.sceneLight) light.sceneLight->Release();
        light.sceneLight = nullptr;
        LightDescription* description = light.description;
        RENDER_ReleaseLightTemplate(description->runtimeTemplate);
        description->runtimeTemplate = nullptr;
    }
}

void SwitchUnitLightsOff(StreamUnit* slot) {
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t i = 0; geometry && i < geometry->lightCount; ++i)
        if (SceneLight* light = geometry->lights[i].sceneLight) light->SetOn(false);
}

CellGroup* CellGroupOfUnit(int32_t unitId) {
    StreamUnit* slot = STREAM_FindUnit(unitId);
    return slot ? slot->cellGroup : nullptr;
}

// The loaded, shown unit a light of this frame goes in; null without a
// scene.
const StreamUnit* FrameLightUnit(int32_t unitId) {
    const StreamUnit* slot = g_sceneGlue.scene ? STREAM_FindUnit(unitId) : nullptr;
    return slot && !slot->hidden ? slot : nullptr;
}

// A light of this frame joins the unit's cell group and the lights the
// next upkeep releases.
SceneLight* KeepFrameLight(SceneLight* light, const StreamUnit* slot) {
    light->SetCellGroup(slot->cellGroup);
    g_sceneGlue.lists->frameLights.PushBack(light);
    return light;
}

void ReleaseInstanceObjects(Instance* list) {
    for (Instance* instance = list; instance; instance = instance->next) SCENE_ReleaseInstanceObject(instance);
}

}  // namespace

// --- The scene ------------------------------------------------------------------

void SCENE_CreateWorld() {
    TRACE_NoteCall("SCENE_CreateWorld");
    SceneGlueState& glue = g_sceneGlue;
    if (glue.scene) return;
    glue.scene = RENDER_CreateScene(g_pcDeviceManager, kSceneKey[0], kSceneKey[1]);
    glue.scene->SetWord(0);
    glue.scene->SetPlacement(&s_placement);
    glue.pointTemplate = BuiltInTemplate(LIGHTKIND_POINT);
    glue.spotTemplate = BuiltInTemplate(LIGHTKIND_SPOT);
    glue.lists = new SceneGlueLists;
    glue.dirty = false;
    glue.shiftPending = false;
    glue.shift = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void SCENE_DestroyWorld() {
    TRACE_NoteCall("SCENE_DestroyWorld");
    SceneGlueState& glue = g_sceneGlue;
    if (!glue.scene) return;
    for (StreamUnit& slot : g_streamUnits) STREAM_DestroyCellGroup(&slot);
    ReleaseInstanceObjects(g_instanceActiveList);
    ReleaseInstanceObjects(g_liteActiveList);
    for (CellGroupListener* listener : glue.lists->listeners) listener->Release();
    for (SceneLight* light : glue.lists->frameLights) light->Release();
    RENDER_ReleaseLightTemplate(glue.pointTemplate);
    RENDER_ReleaseLightTemplate(glue.spotTemplate);
    glue.scene->Release();
    delete glue.lists;
    const bool enabled = glue.enabled;
    glue = SceneGlueState{};
    glue.enabled = enabled;
}

Scene* SCENE_GetScene() {
    return g_sceneGlue.scene;
}

const LightTemplate* SCENE_GetPointLightTemplate() {
    return g_sceneGlue.pointTemplate;
}

const LightTemplate* SCENE_GetSpotLightTemplate() {
    return g_sceneGlue.spotTemplate;
}

void SCENE_SetEnabled(bool enabled) {
    g_sceneGlue.enabled = enabled;
}

bool SCENE_IsEnabled() {
    return g_sceneGlue.enabled;
}

// --- Cell groups ----------------------------------------------------------------

void STREAM_CreateCellGroup(StreamUnit* slot) {
    Scene* scene = g_sceneGlue.scene;
    if (!scene || slot->cellGroup) return;
    CellGroup* group = scene->CreateCellGroup();
    slot->cellGroup = group;
    group->AttachListener(new UnitCellListener(slot));
    const Vector& offset = slot->data->worldOffset;
    group->SetOffset(Vector(-offset.x, -offset.y, -offset.z, -1.0f));
    group->SetUnitId(slot->unitId);
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p)
        group->AddPortalPolygon(geometry->portals[p].corners);
    for (int32_t i = 0; geometry && i < geometry->lightCount; ++i) MakeUnitLight(slot, &geometry->lights[i]);
}

void STREAM_DestroyCellGroup(StreamUnit* slot) {
    SceneGlueState& glue = g_sceneGlue;
    CellGroup* group = slot->cellGroup;
    if (!glue.scene || !group) return;
    ReleaseMeshObjects(slot);
    ReleaseUnitLights(slot);
    PtrVector<PortalLink>& pending = glue.lists->pendingLinks;
    for (auto* at = pending.begin(); at != pending.end();) {
        PortalLink* link = *at;
        if (link->owner == group || link->target == group)
            at = pending.Erase(at);
        else
            ++at;
    }
    static_cast<UnitCellListener*>(group->listener)->Release();
    group->Release();
    slot->cellGroup = nullptr;
}

void StreamUnitDataLoaded(StreamUnit* slot) {
    SceneGlueState& glue = g_sceneGlue;
    CellGroup* group = slot->cellGroup;
    if (!group) PC_FatalError("StreamUnitDataLoaded: No cellgroup for streamunit!");
    if (!glue.enabled) {
        SwitchUnitLightsOff(slot);
        return;
    }
    group->ClearCells();
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t g = 0; geometry && g < geometry->groupCount; ++g) {
        GeometryGroup& cell = geometry->groups[g];
        if ((cell.flags & kGroupNeverDrawn) || !cell.cellObject) continue;
        const bool followsCamera = cell.flags & kGroupFollowsCamera;
        group->AddCell(SceneCell{cell.cellObject, followsCamera ? 1u : 0u, followsCamera ? 0u : 1u, &cell});
    }
    for (int32_t e = 0; geometry && e < geometry->extraCellCount; ++e)
        group->AddCell(SceneCell{geometry->extraCells[e], 0, e == 0 ? kCellMaskFirstExtra : 1u, nullptr});
    for (size_t c = 0; c < group->cells.size(); ++c) group->JoinCell(group->cells[c].cellObject, int32_t(c));
    group->Build();
    for (int32_t m = 0; geometry && m < geometry->meshCount; ++m) {
        UnitMesh& mesh = geometry->meshes[m];
        SceneObject* object = glue.scene->CreateObject();
        object->AttachProxy(new UnitMeshProxy(&mesh));
        object->PlaceIn(group);
        mesh.sceneObject = object;
    }
    group->MarkComplete();
    PtrVector<PortalLink>& pending = glue.lists->pendingLinks;
    for (auto* at = pending.begin(); at != pending.end();) {
        PortalLink* link = *at;
        if (link->BothComplete()) {
            link->Join();
            at = pending.Erase(at);
        } else {
            ++at;
        }
    }
    glue.dirty = true;
}

void StreamUnitDataDumped(StreamUnit* slot) {
    CellGroup* group = slot->cellGroup;
    if (!group) PC_FatalError("StreamUnitDataDumped: No cellgroup for streamunit!");
    ReleaseMeshObjects(slot);
    group->UnregisterUnit();
}

void STREAM_LinkPortalCells(StreamUnit* slot, int32_t portalIndex, StreamUnit* destination) {
    SceneGlueState& glue = g_sceneGlue;
    if (!glue.scene || !slot->cellGroup || !destination || !destination->cellGroup) return;
    PortalLink* link = slot->cellGroup->MakePortalLink(portalIndex, destination->cellGroup);
    PtrVector<PortalLink>& pending = glue.lists->pendingLinks;
    if (std::find(pending.begin(), pending.end(), link) == pending.end()) pending.PushBack(link);
}

void STREAM_ActivateCellGroup(CellGroup* group) {
    TRACE_NoteCall("STREAM_ActivateCellGroup");
    SceneGlueState& glue = g_sceneGlue;
    if (!glue.scene) return;
    if (!group) {
        for (const StreamUnit& slot : g_streamUnits)
            if (slot.data && slot.data == g_gameTracker.drawUnitData) group = slot.cellGroup;
    }
    glue.scene->SetCurrentCellGroup(group);
    PtrVector<CellGroupListener>& listeners = glue.lists->listeners;
    for (CellGroupListener* listener : listeners) listener->OnCellGroup(group);
    if (const RenderViewDesc* view = g_pcRenderDevice ? g_pcRenderDevice->GetCurrentView() : nullptr)
        glue.scene->DrawInto(view);
    for (CellGroupListener* listener : listeners) listener->Release();
    listeners.SetCount(0);
}

void STREAM_AddCellGroupListener(CellGroupListener* listener) {
    if (!g_sceneGlue.lists) {
        listener->Release();
        return;
    }
    g_sceneGlue.lists->listeners.PushBack(listener);
}

// --- Shifts ---------------------------------------------------------------------

void SCENE_ShiftWorld(const Vector& offset) {
    SceneGlueState& glue = g_sceneGlue;
    if (!glue.enabled || !glue.scene) return;
    glue.scene->Shift(offset);
    glue.shift.Add(offset);
}

void SCENE_ShiftCellGroup(StreamUnit* slot, const Vector& offset) {
    CellGroup* group = slot->cellGroup;
    if (!group) return;
    if (!g_sceneGlue.enabled) {
        group->Move(offset);
        return;
    }
    AddToTranslation(&group->matrix, offset);
    g_sceneGlue.shiftPending = true;
}

// --- Instance objects -----------------------------------------------------------

void SCENE_CreateInstanceObject(Instance* instance) {
    Scene* scene = g_sceneGlue.scene;
    if (!scene || instance->sceneObject) return;
    SceneObject* object = scene->CreateObject();
    object->AttachProxy(new InstanceProxy(instance));
    object->PlaceIn(CellGroupOfUnit(instance->unitId));
    instance->sceneObject = object;
}

void SCENE_MoveInstanceObject(Instance* instance, int32_t unitId) {
    if (SceneObject* object = static_cast<SceneObject*>(instance->sceneObject))
        object->PlaceIn(CellGroupOfUnit(unitId));
}

void SCENE_ReleaseInstanceObject(Instance* instance) {
    SceneObject* object = static_cast<SceneObject*>(instance->sceneObject);
    if (!object) return;
    object->Release();
    instance->sceneObject = nullptr;
}

// --- Placement ------------------------------------------------------------------

bool SCENE_PlaceGeometryGroup(void*, void* cell, Matrix* matrix) {
    if (!cell) return true;
    const GeometryGroup* group = static_cast<const GeometryGroup*>(cell);
    if (group->flags & kGroupDisabledA) return false;
    const StreamUnitData* data = group->unitData;
    const StreamUnit* slot = data ? STREAM_FindUnit(data->unitId) : nullptr;
    if (!slot || slot->hidden) return false;
    if (!(group->flags & kGroupFollowsCamera)) {
        AddToTranslation(matrix, group->offset);
        return true;
    }
    if (data != g_gameTracker.drawUnitData) return false;
    const Vector& camera = g_camera.position;
    const Vector& world = data->worldOffset;
    const float* extra = group->cameraOffset;
    matrix->m[3][0] = camera.x + group->offset.x - world.x - extra[0];
    matrix->m[3][1] = camera.y + group->offset.y - world.y - extra[1];
    matrix->m[3][2] = camera.z + group->offset.z - world.z - extra[2];
    return true;
}

SceneLight* SCENE_MakeFrameLight(int32_t unitId, bool spot) {
    SceneGlueState& glue = g_sceneGlue;
    const StreamUnit* slot = FrameLightUnit(unitId);
    return slot ? KeepFrameLight(glue.scene->CreateLight(spot ? glue.spotTemplate : glue.pointTemplate), slot)
                : nullptr;
}

SceneLight* SCENE_MakeFrameProjectedLight(int32_t unitId, RendererProjector* projector) {
    const StreamUnit* slot = projector ? FrameLightUnit(unitId) : nullptr;
    return slot ? KeepFrameLight(g_sceneGlue.scene->CreateProjectedLight(projector), slot) : nullptr;
}

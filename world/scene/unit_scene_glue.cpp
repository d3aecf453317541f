/*
 * Ties streamed units and instances to the render scene, whose shared state is g_sceneGlue.
 * SCENE_CreateWorld comes first; a unit then gets a cell group from STREAM_CreateCellGroup, has
 * its cells filled by StreamUnitDataLoaded and cleared by StreamUnitDataDumped, and loses the
 * group in STREAM_DestroyCellGroup. A UnitCellListener hung on each group holds what must outlive
 * single calls: the copied records, the portal links and the shift still to be applied. Portals
 * between units are joined once both sides have their data. Shifts, relinking and frame lights are
 * only noted here, and the scene upkeep acts on them.
 */
#include "world/scene/unit_scene_glue.h"

#include <algorithm>
#include <vector>

#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "core/util/handle.h"
#include "platform/pc/fatal_error.h"
#include "render/drawable_model.h"
#include "render/light_description.h"
#include "render/pc/render_device.h"
#include "render/scene/scene.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/scene/scene_proxies.h"
#include "world/scene/scene_state.h"
#include "world/scene/unit_cells.h"
#include "world/units/stream_units.h"

// Static storage starts zeroed, so there is no scene and the glue is disabled until
// SCENE_CreateWorldWith and SCENE_SetEnabled are called.
SceneGlueState g_sceneGlue;

namespace {

const SceneKey kWorldSceneKey{nullptr, 1};
constexpr uint32_t kLightMaskBits = 0xF;
constexpr int32_t kCachedLightMode = 0;

// The light descriptions of the frame's dynamic lights.
LightDescription BuiltInDescription(uint32_t kind) {
    LightDescription d{};
    d.kind = kind;
    d.intensity = 1.0f;
    d.range = 1.0f;
    d.coneAngle = 1.0f;
    return d;
}

const LightDescription s_pointDescription = BuiltInDescription(LIGHTKIND_POINT);
const LightDescription s_spotDescription = BuiltInDescription(LIGHTKIND_SPOT);

// The mesh object of a unit cell's mesh record: the scene walks its nodes,
// and each drawn node draws the record's model at the mesh matrix.
class PlacementMesh final : public SceneMesh {
public:
    // The record is borrowed from the unit's data, so this object must be released before that
    // data goes.
    explicit PlacementMesh(const UnitCellMesh* record) : m_record(record) {}
    void Release() override { delete this; }
    // DrawNode receives only the node, so the matrix is kept here for the calls that follow.
    void BeginDraw(const Matrix& matrix) override { m_matrix = matrix; }
    void EndDraw() override {}
    const MeshNode* GetNodes() override { return m_record->nodes; }
    int32_t GetNodeCount() override { return m_record->nodeCount; }
    void GetDequantization(Vector* scale, Vector* offset) override {
        *scale = m_record->scale;
        *offset = m_record->offset;
    }
    void DrawNode(const MeshNode*) override {
        if (DrawableModel* model = GFX_GetModelDrawable(m_record->model.Get())) model->DrawMatrix(m_matrix);
    }
    void DrawNodeShadow(const MeshNode*, RendererLight* const*, uint32_t) override {}

private:
    const UnitCellMesh* m_record;
    Matrix m_matrix = MATH_IdentityMatrix;
};

// The cell group's listener and user object: the unit, the group's cell
// table and what the glue puts over the unit's cell records. It lives as
// long as the group.
class UnitCellListener final : public HandleOwner, public SceneUserObject {
public:
    // The reference count starts at 1 for STREAM_CreateCellGroup, and STREAM_DestroyCellGroup
    // gives that reference back.
    explicit UnitCellListener(StreamUnit* unit) : m_unit(unit) {}
    StreamUnit* Unit() const { return m_unit; }
    void AddRef() override { ++m_references; }
    void Release() override {
        if (--m_references == 0) HandleOwner::Release();
    }

    // The table points at this header, so both live in the listener; the counts are replaced with
    // the unit's own before the group is made.
    CellTableHeader header{1, 1, 0};
    CellTable table{};
    struct CellCopy {
        CellRecord record;
        std::vector<MeshEntry> meshes;
    };
    // Each copied record points at the mesh vector beside it, so the vector must not be resized
    // once the record has been handed to its cell.
    std::vector<CellCopy> cells;
    // Owns the links. The pendingLinks list of the glue holds the same pointers without owning
    // them, so a link must leave that list before it is deleted here.
    std::vector<PendingPortalLink*> links;
    // The sum of the shifts asked for through SCENE_ShiftCellGroup, set back to zero by the upkeep
    // when it applies them.
    Vector pendingShift{0.0f, 0.0f, 0.0f, 0.0f};
    // True from the end of StreamUnitDataLoaded until the data is dumped; a portal link is joined
    // only while this holds on both sides.
    bool complete = false;

    void ReleaseMeshes() {
        // The cells that use these meshes must be cleared, or their group released, before this
        // runs.
        for (CellCopy& cell : cells)
            for (MeshEntry& entry : cell.meshes)
                if (SceneMesh* mesh = entry.mesh) mesh->Release();
        cells.clear();
    }

private:
    StreamUnit* m_unit;
    int32_t m_references = 1;
};

class WorldMeshFilter final : public SceneMeshFilter {
public:
    // The user pointer is the geometry group stored in the mesh entry, null for an extra cell.
    bool Filter(SceneMesh* mesh, void* user, Matrix* matrix) override { return SCENE_PlaceGeometryGroup(mesh, user, matrix); }
};

WorldMeshFilter s_meshFilter;

UnitGeometry* GeometryOf(StreamUnit* slot) {
    return slot->data ? slot->data->geometry.Get() : nullptr;
}

// The cast holds because STREAM_CreateCellGroup sets a UnitCellListener as the user object of the
// groups it makes.
UnitCellListener* ListenerOf(CellGroup* group) {
    return group ? static_cast<UnitCellListener*>(group->GetUserObject()) : nullptr;
}

Cell* CellZero(CellGroup* group) {
    return group && group->GetCellCount() > 0 ? group->GetCell(0) : nullptr;
}

Vector ColourOf(const uint8_t* bytes) {
    // Maps 0 to 255 onto 0 to 1, so a byte of 51 gives 0.2; a fourth byte is not read and the last
    // component is fixed at 1.
    return Vector(float(bytes[0]) / 255.0f, float(bytes[1]) / 255.0f, float(bytes[2]) / 255.0f, 1.0f);
}

void AddToTranslation(Matrix* m, const Vector& v) {
    m->m[3][0] += v.x;
    m->m[3][1] += v.y;
    m->m[3][2] += v.z;
}

// The cell of the group that holds the point, else cell 0.
Cell* CellHolding(CellGroup* group, const Vector& point) {
    Cell* cell = group->Locator().FindCell(point);
    return cell ? cell : CellZero(group);
}

Vector CentreOf(const Vector corners[4]) {
    Vector c(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
        c.x += corners[i].x * 0.25f;
        c.y += corners[i].y * 0.25f;
        c.z += corners[i].z * 0.25f;
    }
    return c;
}

// No light comes of a description the renderer makes no source of.
void MakeUnitLight(StreamUnit* slot, UnitLight* light) {
    SceneGlueState& glue = g_sceneGlue;
    LightDescription* description = light->description;
    // The source is made once per description and kept on it, so lights that share a description
    // share the source. Without a renderer none is made.
    if (!description->runtimeSource && glue.renderer)
        description->runtimeSource = glue.renderer->CreateLightSource(*description);
    RenderLightSource* source = description->runtimeSource;
    if (!source) return;
    SceneLight* scene = glue.scene->CreateLight(source);
    // The light starts switched off; UpdateUnitLights turns it on once its unit is shown and the
    // light counts for the camera.
    scene->SetEnabled(false);
    scene->SetMode(kCachedLightMode);
    scene->SetHomeCell(CellZero(slot->cellGroup));
    scene->SetStaysInCell(light->castsShadow != 0);
    if (light->flags & kUnitLightHasRange) scene->SetRange(light->range);
    if (RendererLight* renderer = scene->GetRendererLight()) {
        if (light->flags & kUnitLightHasColours)
            renderer->SetColours(ColourOf(light->colours[0]), ColourOf(light->colours[1]));
        if (light->flags & kUnitLightHasIntensity) renderer->SetIntensity(light->intensity);
    }
    Matrix matrix = light->matrix;
    AddToTranslation(&matrix, slot->data->worldOffset);
    scene->SetMatrix(matrix);
    // Only the low four bits of the options form the mask: options of 0x35 give a mask of 5.
    scene->SetMask(light->options & kLightMaskBits);
    light->sceneLight = scene;
}

void ReleaseMeshObjects(StreamUnit* slot) {
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t i = 0; geometry && i < geometry->meshCount; ++i) {
        UnitMesh& mesh = geometry->meshes[i];
        if (!mesh.sceneObject) continue;
        mesh.sceneObject->Release();
        // Clearing the pointer lets both the dump and the destruction of a unit call this without
        // releasing an object twice.
        mesh.sceneObject = nullptr;
    }
}

// The sources made from the unit's light descriptions lie in the unit's
// data: they go with it.
void ReleaseUnitLights(StreamUnit* slot) {
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t i = 0; geometry && i < geometry->lightCount; ++i) {
        UnitLight& light = geometry->lights[i];
        // The scene light goes before the source it was made from.
        if (light.sceneLight) light.sceneLight->Release();
        light.sceneLight = nullptr;
        LightDescription* description = light.description;
        if (RenderLightSource* source = description->runtimeSource) source->Release();
        // Cleared at once, so that a second light with the same description does not release the
        // source again.
        description->runtimeSource = nullptr;
    }
}

void SwitchUnitLightsOff(StreamUnit* slot) {
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t i = 0; geometry && i < geometry->lightCount; ++i)
        if (SceneLight* light = geometry->lights[i].sceneLight) light->SetEnabled(false);
}

CellGroup* CellGroupOfUnit(int32_t unitId) {
    StreamUnit* slot = STREAM_FindUnit(unitId);
    return slot ? slot->cellGroup : nullptr;
}

// The loaded, shown unit a light of this frame goes in; null without a
// scene.
const StreamUnit* FrameLightUnit(int32_t unitId) {
    // A hidden unit counts as absent, so it gets no frame lights.
    const StreamUnit* slot = g_sceneGlue.scene ? STREAM_FindUnit(unitId) : nullptr;
    return slot && !slot->hidden ? slot : nullptr;
}

// A light of this frame joins cell 0 of the unit's group and the lights the
// next upkeep releases.
SceneLight* KeepFrameLight(RenderLightSource* source, const StreamUnit* slot) {
    // The shared sources are null when the world was made without a renderer, and then no light is
    // made.
    if (!source) return nullptr;
    SceneLight* light = g_sceneGlue.scene->CreateLight(source);
    light->SetHomeCell(CellZero(slot->cellGroup));
    // The list now owns the light: the next UpdateDynamicLights releases it, or SCENE_DestroyWorld
    // if that comes first.
    g_sceneGlue.lists->frameLights.PushBack(light);
    return light;
}

void ReleaseInstanceObjects(Instance* list) {
    for (Instance* instance = list; instance; instance = instance->next) SCENE_ReleaseInstanceObject(instance);
}

// The portal object of a joined link, toward the cell of the target group
// that holds the portal's centre.
void JoinLink(PendingPortalLink* link) {
    UnitGeometry* geometry = GeometryOf(link->owner);
    CellGroup* group = link->owner->cellGroup;
    // The target is null when its group was destroyed after the link was made, and the portal
    // number is checked against the owner's data.
    if (!geometry || !group || !link->target || link->portal < 0 || link->portal >= geometry->portalCount) return;
    // Where the group was moved to; wound so that the portal faces the
    // owner unit's origin, the side it is crossed from.
    const Vector& shift = group->GetOffset();
    Vector corners[4];
    for (int i = 0; i < 4; ++i) {
        const Vector& c = geometry->portals[link->portal].corners[i];
        corners[i] = Vector(c.x + shift.x, c.y + shift.y, c.z + shift.z, 1.0f);
    }
    if (const UnitOrigin* origin = geometry->origin) {
        const Plane plane = BOUND_PlaneFromPoints(corners[0], corners[1], corners[2]);
        const Vector o(origin->origin.x + shift.x, origin->origin.y + shift.y, origin->origin.z + shift.z);
        // A negative result puts the origin behind the plane, and reversing the corners turns the
        // normal round. With normal (0, 0, 1), distance 10 and an origin at z 4 the result is -6,
        // so the order is reversed. A unit without an origin keeps the order it has.
        if (plane.normal.x * o.x + plane.normal.y * o.y + plane.normal.z * o.z - plane.distance < 0.0f)
            std::reverse(corners, corners + 4);
    }
    const Vector centre = CentreOf(corners);
    // Both cells are looked up with the same centre point, each in its own group, and each falls
    // back to cell 0 when no cell holds it.
    Cell* owner = CellHolding(group, centre);
    Cell* target = CellHolding(link->target, centre);
    if (!owner || !target) return;
    // A link that is joined again, perhaps toward a new target, gives up its earlier portal before
    // it gets the next.
    if (link->joined) link->joined->Release();
    link->joined = owner->CreatePortal(target, corners, 4);
}

void DropLinks(CellGroup* group) {
    PtrVector<PendingPortalLink>& pending = g_sceneGlue.lists->pendingLinks;
    // Erase returns the following entry, so the loop steps forward only when nothing was removed.
    for (auto* at = pending.begin(); at != pending.end();) {
        PendingPortalLink* link = *at;
        if (link->owner->cellGroup == group || link->target == group)
            at = pending.Erase(at);
        else
            ++at;
    }
    // Links of other groups toward this one lose their target.
    for (StreamUnit& slot : g_streamUnits) {
        UnitCellListener* listener = ListenerOf(slot.cellGroup);
        // The group's own links are passed over, as STREAM_DestroyCellGroup deletes them next.
        // Links of other units are kept without a target, so STREAM_LinkPortalCells can point them
        // at a new group.
        if (!listener || slot.cellGroup == group) continue;
        for (PendingPortalLink* link : listener->links)
            if (link->target == group) link->target = nullptr;
    }
}

}  // namespace

// --- The scene ------------------------------------------------------------------

void SCENE_CreateWorld() {
    SCENE_CreateWorldWith(g_pcRenderDevice);
}

void SCENE_CreateWorldWith(RenderInterface* renderer) {
    TRACE_NoteCall("SCENE_CreateWorld");
    SceneGlueState& glue = g_sceneGlue;
    // A second call changes nothing, even with a different renderer.
    if (glue.scene) return;
    glue.renderer = renderer;
    glue.scene = SCENE_CreateScene(renderer, kWorldSceneKey);
    // The current cell is given explicitly by STREAM_ActivateCellGroup.
    glue.scene->SetLocateByCamera(false);
    glue.scene->SetMeshFilter(&s_meshFilter);
    glue.pointSource = renderer ? renderer->CreateLightSource(s_pointDescription) : nullptr;
    glue.spotSource = renderer ? renderer->CreateLightSource(s_spotDescription) : nullptr;
    glue.lists = new SceneGlueLists;
    glue.dirty = false;
    glue.relinkPending = false;
    glue.shiftPending = false;
    glue.shift = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void SCENE_DestroyWorld() {
    TRACE_NoteCall("SCENE_DestroyWorld");
    SceneGlueState& glue = g_sceneGlue;
    if (!glue.scene) return;
    // Units and instances let go of their objects while the scene still exists, since
    // STREAM_DestroyCellGroup does nothing without one. The shared light sources go after the
    // frame lights and the scene that use them.
    for (StreamUnit& slot : g_streamUnits) STREAM_DestroyCellGroup(&slot);
    ReleaseInstanceObjects(g_instanceActiveList);
    ReleaseInstanceObjects(g_liteActiveList);
    for (CellGroupListener* listener : glue.lists->listeners) listener->Release();
    for (SceneLight* light : glue.lists->frameLights) light->Release();
    glue.scene->Release();
    if (glue.pointSource) glue.pointSource->Release();
    if (glue.spotSource) glue.spotSource->Release();
    delete glue.lists;
    // The enabled setting outlives the world, so a world created later starts with the same
    // choice.
    const bool enabled = glue.enabled;
    glue = SceneGlueState{};
    glue.enabled = enabled;
}

Scene* SCENE_GetScene() {
    return g_sceneGlue.scene;
}

RenderInterface* SCENE_GetRenderer() {
    // Before a world exists the platform's device stands in for the renderer of the scene.
    return g_sceneGlue.scene ? g_sceneGlue.renderer : g_pcRenderDevice;
}

RenderLightSource* SCENE_GetPointLightSource() {
    return g_sceneGlue.pointSource;
}

RenderLightSource* SCENE_GetSpotLightSource() {
    return g_sceneGlue.spotSource;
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
    // A unit has at most one group, and asking again leaves the first in place.
    if (!scene || slot->cellGroup) return;
    UnitCellListener* listener = new UnitCellListener(slot);
    // One cell per cell record of the unit; the built-in single cell for a
    // unit without any.
    std::vector<UnitCellEntry> entries;
    UNIT_CollectCells(GeometryOf(slot), &entries);
    // A unit whose data lists no cells still gets one, so there is a cell 0 to serve as home for
    // its lights and objects.
    const int32_t count = std::max<int32_t>(1, int32_t(entries.size()));
    listener->header = CellTableHeader{count, count, 0};
    listener->table.header = &listener->header;
    CellGroup* group = scene->CreateCellGroup(&listener->table);
    slot->cellGroup = group;
    group->SetUserObject(listener);
    group->SetName(slot->name);
    // The portals in unit space first: the group's move takes them along.
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p) {
        const Vector* corners = geometry->portals[p].corners;
        // The portal has no target yet; JoinLink later makes a separate portal toward the
        // neighbouring unit.
        if (Cell* cell = CellHolding(group, CentreOf(corners))) cell->CreatePortal(nullptr, corners, 4);
    }
    const Vector& offset = slot->data->worldOffset;
    // The whole group moves by the negated world offset, so slot->data must be set even when the
    // unit has no geometry. JoinLink reads the resulting position back through GetOffset.
    group->Translate(Vector(-offset.x, -offset.y, -offset.z, 0.0f));
    // The lights come after slot->cellGroup is set, because each takes cell 0 of that group as its
    // home.
    for (int32_t i = 0; geometry && i < geometry->lightCount; ++i) MakeUnitLight(slot, &geometry->lights[i]);
}

void STREAM_DestroyCellGroup(StreamUnit* slot) {
    SceneGlueState& glue = g_sceneGlue;
    CellGroup* group = slot->cellGroup;
    if (!glue.scene || !group) return;
    // These three steps need slot->cellGroup and the unit's data still in place: the objects and
    // lights are found through the geometry, and the links by comparing group pointers.
    ReleaseMeshObjects(slot);
    ReleaseUnitLights(slot);
    DropLinks(group);
    // Fetched before the group is released, because the listener is reached only through it.
    UnitCellListener* listener = ListenerOf(group);
    for (PendingPortalLink* link : listener->links) delete link;
    listener->links.clear();
    // The group goes before the meshes, since its cells still refer to the copied mesh entries.
    group->Release();
    listener->ReleaseMeshes();
    listener->Release();
    slot->cellGroup = nullptr;
}

void StreamUnitDataLoaded(StreamUnit* slot) {
    SceneGlueState& glue = g_sceneGlue;
    CellGroup* group = slot->cellGroup;
    if (!group) PC_FatalError("StreamUnitDataLoaded: No cellgroup for streamunit!");
    // While the glue is disabled the cells stay empty and the listener stays incomplete, so no
    // portal is joined to this unit.
    if (!glue.enabled) {
        SwitchUnitLightsOff(slot);
        return;
    }
    UnitCellListener* listener = ListenerOf(group);
    std::vector<UnitCellEntry> entries;
    UNIT_CollectCells(GeometryOf(slot), &entries);
    // The cells drop their old records before the copies behind those records are freed.
    for (int32_t i = 0; i < group->GetCellCount(); ++i) group->GetCell(i)->Clear();
    listener->ReleaseMeshes();
    // Sized once for all cells before any is filled, so the copies stay where they are while the
    // cells are set up.
    listener->cells.resize(entries.size());
    // The group's cell count was fixed when it was created, so entries beyond it are left out.
    for (size_t i = 0; i < entries.size() && int32_t(i) < group->GetCellCount(); ++i) {
        const UnitCellEntry& entry = entries[i];
        UnitCellListener::CellCopy& copy = listener->cells[i];
        copy.record = *entry.record;
        copy.meshes.resize(size_t(std::max(entry.record->meshCount, 0)));
        for (size_t m = 0; m < copy.meshes.size(); ++m) {
            const MeshEntry& source = entry.record->meshes.Get()[m];
            const UnitCellMesh* mesh = reinterpret_cast<const UnitCellMesh*>(source.mesh.Get());
            // The entry carries the cell's mask word and its geometry group, which the mesh filter
            // later receives as its user pointer to place or skip the mesh.
            copy.meshes[m] = MeshEntry{nullptr, source.placementFlags, entry.maskWord, entry.group};
            copy.meshes[m].mesh = new PlacementMesh(mesh);
        }
        // Points the copied record at the scene mesh objects in place of the unit's own mesh
        // records.
        copy.record.meshes = copy.meshes.empty() ? nullptr : copy.meshes.data();
        group->GetCell(int32_t(i))->Setup(copy.record, false);
    }
    UnitGeometry* geometry = GeometryOf(slot);
    for (int32_t m = 0; geometry && m < geometry->meshCount; ++m) {
        UnitMesh& mesh = geometry->meshes[m];
        SceneObject* object = glue.scene->CreateObject();
        object->SetDrawable(new UnitMeshProxy(&mesh));
        object->SetHomeCell(CellZero(group));
        // The old pointer is overwritten, so objects from an earlier load must have been released
        // by StreamUnitDataDumped before this.
        mesh.sceneObject = object;
    }
    listener->complete = true;
    PtrVector<PendingPortalLink>& pending = glue.lists->pendingLinks;
    for (auto* at = pending.begin(); at != pending.end();) {
        PendingPortalLink* link = *at;
        UnitCellListener* owner = ListenerOf(link->owner->cellGroup);
        UnitCellListener* target = ListenerOf(link->target);
        // Whichever of the two units gets its data last does the joining; a link with an
        // incomplete side waits in the list for a later load.
        if (owner && target && owner->complete && target->complete) {
            JoinLink(link);
            at = pending.Erase(at);
        } else {
            ++at;
        }
    }
    // Only flags are raised, so several units that arrive between two upkeeps cost one object
    // update and one relink.
    glue.dirty = true;
    glue.relinkPending = true;
}

// The cells are cleared: their copies point into the unit's data.
void StreamUnitDataDumped(StreamUnit* slot) {
    CellGroup* group = slot->cellGroup;
    if (!group) PC_FatalError("StreamUnitDataDumped: No cellgroup for streamunit!");
    // The mesh objects' proxies point into the unit's meshes, so they go along with the cells. The
    // unit's lights are left to STREAM_DestroyCellGroup.
    ReleaseMeshObjects(slot);
    for (int32_t i = 0; i < group->GetCellCount(); ++i) group->GetCell(i)->Clear();
    UnitCellListener* listener = ListenerOf(group);
    listener->ReleaseMeshes();
    listener->complete = false;
}

void STREAM_LinkPortalCells(StreamUnit* slot, int32_t portalIndex, StreamUnit* destination) {
    SceneGlueState& glue = g_sceneGlue;
    if (!glue.scene || !slot->cellGroup || !destination || !destination->cellGroup) return;
    UnitCellListener* listener = ListenerOf(slot->cellGroup);
    PendingPortalLink* link = nullptr;
    for (PendingPortalLink* made : listener->links)
        if (made->portal == portalIndex) link = made;
    if (!link) {
        link = new PendingPortalLink{slot, portalIndex, nullptr, nullptr};
        listener->links.push_back(link);
    }
    link->target = destination->cellGroup;
    PtrVector<PendingPortalLink>& pending = glue.lists->pendingLinks;
    // Listed at most once, however often the link is asked for. The join itself happens in a
    // StreamUnitDataLoaded that finds both sides complete.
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
    glue.scene->SetCurrentCell(CellZero(group));
    PtrVector<CellGroupListener>& listeners = glue.lists->listeners;
    // Listeners hear of the group before the scene is rendered and are released only after it, so
    // each serves a single activation. The group they are given may be null.
    for (CellGroupListener* listener : listeners) listener->OnCellGroup(group);
    if (const RenderViewDesc* view = glue.renderer ? glue.renderer->GetCurrentView() : nullptr)
        glue.scene->Render(*view);
    for (CellGroupListener* listener : listeners) listener->Release();
    listeners.SetCount(0);
}

void STREAM_AddCellGroupListener(CellGroupListener* listener) {
    // The listener passes to the glue either way: it is released at once when there is no world,
    // or else after the next activation.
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
    glue.scene->Translate(offset);
    // The scene has moved already; the sum is kept so that ApplyPendingShift can subtract it from
    // what each group asked for.
    glue.shift.Add(offset);
}

void SCENE_ShiftCellGroup(StreamUnit* slot, const Vector& offset) {
    CellGroup* group = slot->cellGroup;
    if (!group) return;
    // While disabled, SCENE_ShiftWorld moves nothing, so there is no sum to set the group's shift
    // against and it is applied directly.
    if (!g_sceneGlue.enabled) {
        group->Translate(offset);
        return;
    }
    ListenerOf(group)->pendingShift.Add(offset);
    g_sceneGlue.shiftPending = true;
}

Vector* SCENE_PendingGroupShift(CellGroup* group) {
    UnitCellListener* listener = ListenerOf(group);
    // Points at the listener's own field, so that the upkeep can both read the sum and reset it.
    return listener ? &listener->pendingShift : nullptr;
}

// --- Instance objects -----------------------------------------------------------

void SCENE_CreateInstanceObject(Instance* instance) {
    Scene* scene = g_sceneGlue.scene;
    if (!scene || instance->sceneObject) return;
    SceneObject* object = scene->CreateObject();
    // The proxy keeps a plain pointer to the instance, so SCENE_ReleaseInstanceObject must run
    // before the instance goes away.
    object->SetDrawable(new InstanceProxy(instance));
    // The home cell is null when the instance's unit is not streamed in or has no group.
    object->SetHomeCell(CellZero(CellGroupOfUnit(instance->unitId)));
    instance->sceneObject = object;
}

void SCENE_MoveInstanceObject(Instance* instance, int32_t unitId) {
    if (SceneObject* object = static_cast<SceneObject*>(instance->sceneObject))
        object->SetHomeCell(CellZero(CellGroupOfUnit(unitId)));
}

void SCENE_ReleaseInstanceObject(Instance* instance) {
    SceneObject* object = static_cast<SceneObject*>(instance->sceneObject);
    if (!object) return;
    object->Release();
    instance->sceneObject = nullptr;
}

// --- Placement ------------------------------------------------------------------

bool SCENE_PlaceGeometryGroup(void*, void* cell, Matrix* matrix) {
    // Extra cells have no geometry group: they are drawn with the matrix they come with.
    if (!cell) return true;
    const GeometryGroup* group = static_cast<const GeometryGroup*>(cell);
    if (group->flags & kGroupDisabledA) return false;
    const StreamUnitData* data = group->unitData;
    const StreamUnit* slot = data ? STREAM_FindUnit(data->unitId) : nullptr;
    // A group whose unit is gone or hidden is not drawn, and neither is one with no unit data.
    if (!slot || slot->hidden) return false;
    if (!(group->flags & kGroupFollowsCamera)) {
        AddToTranslation(matrix, group->offset);
        return true;
    }
    // A group that follows the camera is drawn only for the current draw unit, so those of its
    // neighbours do not show on top of it.
    if (data != g_gameTracker.drawUnitData) return false;
    const Vector& camera = g_camera.position;
    const Vector& world = data->worldOffset;
    const float* extra = group->cameraOffset;
    // The translation is replaced here, not added to, and the rotation is left alone. With the
    // camera at x 500, a group offset of 20, a world offset of 100 and an extra offset of 5, x
    // becomes 415.
    matrix->m[3][0] = camera.x + group->offset.x - world.x - extra[0];
    matrix->m[3][1] = camera.y + group->offset.y - world.y - extra[1];
    matrix->m[3][2] = camera.z + group->offset.z - world.z - extra[2];
    return true;
}

SceneLight* SCENE_MakeFrameLight(int32_t unitId, bool spot) {
    SceneGlueState& glue = g_sceneGlue;
    const StreamUnit* slot = FrameLightUnit(unitId);
    // The light is valid only until the next upkeep releases it, so callers must not keep the
    // pointer.
    return slot ? KeepFrameLight(spot ? glue.spotSource : glue.pointSource, slot) : nullptr;
}

SceneLight* SCENE_MakeFrameProjectedLight(int32_t unitId, RenderLightSource* source) {
    // The source is tested first, which spares the unit lookup when there is nothing to project.
    // It stays the caller's, and only the light made from it joins the frame list.
    const StreamUnit* slot = source ? FrameLightUnit(unitId) : nullptr;
    return slot ? KeepFrameLight(source, slot) : nullptr;
}

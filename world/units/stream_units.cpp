/*
 * Loads world units into the slots of g_streamUnits, ties them to the rest of the game and takes
 * them out again. STREAM_LoadUnit first looks for a slot that already holds the unit; otherwise a
 * free one is filled by StartLoad. When the file has arrived, the completions here store the
 * unit's id in the slot and run STREAM_UnitLoaded, which hands the data to the other systems.
 * Dumping undoes those ties but leaves a loaded unit's memory in place, its slot in
 * UNITSTATE_DUMPED, until STREAM_FlushPendingReleases frees both. Staleness is judged by comparing
 * a slot's pass mark with the draw counter of g_gameTracker.
 */
#include "world/units/stream_units.h"

#include <cstdio>
#include <cstring>

#include "ai/ai_units.h"
#include "ai/nav/nav_clients.h"
#include "anim/spline_sets.h"
#include "audio/effects/sound_markers.h"
#include "camera/camera.h"
#include "camera/camera_marker.h"
#include "camera/camera_settings.h"
#include "cine/cine_player.h"
#include "cine/cinematics.h"
#include "core/files/file_system.h"
#include "core/game_variables.h"
#include "core/loop/level_start.h"
#include "core/memory/allocator.h"
#include "core/resources/section_file.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "physics/collision_mesh.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"
#include "render/port/texture_slots.h"
#include "render/port/terrain_draw.h"
#include "world/eventcode/event_module.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/markers/attack_waves.h"
#include "world/markup/markup.h"
#include "world/save/saved_records.h"
#include "world/save/unit_records.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/enter_units.h"
#include "world/units/object_tracker.h"
#include "world/units/portals.h"
#include "world/units/screen_effect_blends.h"
#include "world/units/unit_check.h"

StreamUnit g_streamUnits[kStreamUnitCount];

namespace {

// Game variable raised as units and objects arrive (the loading progress).
constexpr int32_t kLoadProgressVariable = 124;
constexpr float kUnitLoadProgress = 10.0f;
constexpr uint32_t kLoadWaitUs = 5000;
// Where a component unit waits until the component chain places it.
constexpr Vector kComponentParking(32000.0f, 32000.0f, -32000.0f);

// Set by a request with a link flag of 0 and cleared when a unit has
// loaded: that load neither requests objects nor buffers saved records.
bool s_noLink;

// A dumped slot does not count: its data is still in memory, but the unit has already been taken
// out of the game and must not be found, marked or dumped again.
bool IsLive(const StreamUnit& slot) {
    return slot.state == UNITSTATE_LOADING || slot.state == UNITSTATE_LOADED;
}

// Only UNITSTATE_FREE qualifies, so a slot dumped this frame cannot be reused before
// STREAM_FlushPendingReleases has run. With nine units loaded and one just dumped, a request is
// still refused.
StreamUnit* FirstFreeSlot(const char* name) {
    for (StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_FREE) return &slot;
    char text[96];
    snprintf(text, sizeof text, "WARNING: no free unit slot for %s; it is not loaded\n", name);
    HOST_DebugOutput(text);
    return nullptr;
}

// Clearing the pointer keeps a later call for the same slot from freeing the placement twice; a
// slot without one passes null, which the free function ignores.
void FreeComponentRecord(StreamUnit* slot) {
    STREAM_FreeComponentPlacement(slot->component);
    slot->component = nullptr;
}

void RaiseLoadProgress(float amount) {
    GAMEVAR_Set(kLoadProgressVariable, GAMEVAR_Get(kLoadProgressVariable) + amount, true);
}

// Fills a free slot for a new load and starts reading the unit's file.
void StartLoad(StreamUnit* slot, const char* name, int32_t expectedId, SectionLoadCallback completion) {
    // The slot is made complete before the request, because SECTION_RequestLoad is given the
    // address of its data field and, as the user value, the address of the slot itself. Flags
    // start at 0, so a caller that wants UNITFLAG_KEEP has to set it after this call.
    slot->state = UNITSTATE_LOADING;
    snprintf(slot->name, sizeof slot->name, "%s", name);
    slot->unitId = expectedId;
    slot->passMark = 0;
    slot->flags = 0;
    slot->hidden = 0;
    slot->component = nullptr;
    slot->data = nullptr;
    slot->stateValue = 0;
    char path[256];
    FILE_MakeDataPath(path, sizeof path, name, "drm");
    slot->file = SECTION_RequestLoad(path, completion, 0, PTR32_Address(slot), reinterpret_cast<void**>(&slot->data));
}

// The reverse of PTR32_Address in StartLoad. The round trip through 32 bits works only because the
// slots lie in static storage below 4 GB.
StreamUnit* SlotOf(uint32_t user) {
    return reinterpret_cast<StreamUnit*>(uintptr_t(user));
}

// What both completions do first: the unit's data is checked before anything
// reads it, and the slot takes the unit's id.
StreamUnitData* TakeArrivedUnit(StreamUnit* slot, void* data, const SectionFile* file) {
    StreamUnitData* unit = static_cast<StreamUnitData*>(data);
    STREAM_CheckUnitData(unit, file, slot->name);
    RaiseLoadProgress(kUnitLoadProgress);
    // Replaces the expected id, which is -1 for a request without a portal, with the one the file
    // holds. STREAM_UnitLoaded compares this field with the current unit's id, so it has to be set
    // before that runs.
    slot->unitId = unit->unitId;
    return unit;
}

bool IsCurrent(const StreamUnit* slot) {
    return slot->unitId == g_gameTracker.currentUnitId;
}

// Groups that follow the camera get their distance from the player's intro: a group at x 100 with
// the intro at x 40 gets offset.x 60. The intro of the playerCharacterId object is flagged as born
// already. The two ids are compared separately, so one intro can match either, both or neither.
void PlaceIntros(StreamUnitData* data) {
    UnitGeometry* geometry = data->geometry;
    for (int32_t i = 0; i < data->introCount; ++i) {
        Intro& intro = data->intros[i];
        if (intro.objectId == g_gameTracker.playerObjectId && geometry) {
            for (int32_t g = 0; g < geometry->groupCount; ++g) {
                GeometryGroup& group = geometry->groups[g];
                if (!(group.flags & kGroupFollowsCamera)) continue;
                group.offset.x = group.position.x - intro.position.x;
                group.offset.y = group.position.y - intro.position.y;
                group.offset.z = group.position.z - intro.position.z;
                group.offset.w = group.position.w - intro.position.w;
            }
        }
        if (intro.objectId == g_gameTracker.playerCharacterId) intro.flags |= kIntroBorn;
    }
}

// Every collision mesh of the unit: its terrain pieces', its origin's and
// its signal mesh.
template <class Visit>
void EachCollisionMesh(StreamUnitData* data, Visit visit) {
    // A mesh that several records share is visited once for each of them, so a visitor has to cope
    // with seeing the same mesh again.
    if (UnitGeometry* geometry = data->geometry) {
        for (int32_t g = 0; g < geometry->groupCount; ++g)
            if (CollisionMesh* mesh = geometry->groups[g].physicsLink) visit(mesh);
        if (geometry->origin && geometry->origin->physicsLink) visit(geometry->origin->physicsLink.Get());
    }
    if (CollisionMesh* mesh = data->signalMesh) visit(mesh);
}

// The meshes' node boxes live beside the unit's data until it is freed. A
// mesh two records share is built once; a mesh left without boxes (memory
// short) is walked by its split planes.
void BuildNodeBoxes(StreamUnitData* data) {
    // Two walks are needed. The first clears every pointer, so that in the second a non-null one
    // means built just now. With both steps in one walk, the second visit to a shared mesh would
    // drop the boxes of the first and build them again.
    EachCollisionMesh(data, [](CollisionMesh* mesh) { mesh->nodeBoxes = nullptr; });
    EachCollisionMesh(data, [](CollisionMesh* mesh) {
        if (!mesh->nodeBoxes) COLL_BuildNodeBoxes(mesh);
    });
}

// The unit's collision meshes become the game world's mesh list of its
// slot.
void AddPhysicsLinks(StreamUnit* slot) {
    if (!g_gameWorld) return;
    UnitGeometry* geometry = slot->data->geometry;
    const int32_t groups = geometry ? geometry->groupCount : 0;
    // One element more than there are groups, so the size is never zero for a unit without
    // geometry. Groups without a mesh are skipped and the list stays dense: three groups of which
    // the middle one has no mesh give a count of 2.
    CollisionMesh** meshes = new CollisionMesh*[size_t(groups) + 1];
    int32_t count = 0;
    for (int32_t g = 0; g < groups; ++g)
        if (CollisionMesh* mesh = geometry->groups[g].physicsLink) meshes[count++] = mesh;
    // The list is filed under the slot index, not the unit id; STREAM_DumpUnit clears it by the
    // same index, so the slot must not change hands in between.
    PHYS_SetMeshList(g_gameWorld, STREAM_SlotIndex(slot), meshes, count);
    delete[] meshes;
}

// Every live instance of the unit goes to saved memory and is removed;
// instances born there but living elsewhere lose their intro.
void RemoveUnitInstances(StreamUnit* slot, bool keepState) {
    const int32_t id = slot->unitId;
    bool marked = false;
    // Instances are only marked during the walk and removed together after it, which keeps the
    // next links intact while they are followed. Those already dead are passed over and so are not
    // saved a second time.
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (instance->flags & INSTANCE_FLAG_DEAD) continue;
        if (instance->unitId == id && !(instance->flags2 & INSTANCE_FLAG2_CARRIED)) {
            if (keepState) SAVE_WriteInstanceRecord(instance);
            instance->flags |= INSTANCE_FLAG_DEAD;
            marked = true;
        } else if (instance->unit == id) {
            // When unit 12 is dumped, an instance with unit 12 but unitId 15 lives on. Its intro
            // lies in the data about to be freed, so the pointers are cleared. Its record is
            // written whatever keepState says. A carried instance is not removed with the unit and
            // comes here too if it was born in it.
            SAVE_WriteInstanceRecord(instance);
            instance->intro = nullptr;
            instance->introBlock = nullptr;
        }
    }
    if (marked) INSTANCE_RemoveMarkedDead(0, 1);
}

// The name, id and pass mark stay behind. That does no harm, as the searches test the state first
// and StartLoad overwrites them.
void ClearSlot(StreamUnit* slot) {
    slot->data = nullptr;
    slot->state = UNITSTATE_FREE;
    slot->flags = 0;
    slot->hidden = 0;
}

}  // namespace

bool STREAM_UnitExists(const char* name) {
    char path[256];
    FILE_MakeDataPath(path, sizeof path, name, "drm");
    FileSystem* fileSystem = FILE_GetFileSystem();
    return fileSystem && fileSystem->Exists(path);
}

void STREAM_SetCurrentUnit(StreamUnit* slot) {
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "%s", slot->name);
    g_gameTracker.currentUnitId = slot->unitId;
    g_gameTracker.drawUnitData = slot->data;
}

StreamUnit* STREAM_LoadUnit(const char* name, StreamPortal* portal, int32_t linkFlag) {
    s_noLink = linkFlag == 0;
    EVENT_ClearPlayerSwitch();
    const int32_t expectedId = portal ? portal->destUnitId : -1;

    // A unit that is still loading is returned as well, so asking twice does not start a second
    // read.
    if (StreamUnit* slot = STREAM_UseUnitInSlot(name, portal)) return slot;

    // The slots are all taken only when a caller keeps more than ten units;
    // handing back another unit's slot would let the caller treat it as this
    // one, so the request is refused.
    StreamUnit* slot = FirstFreeSlot(name);
    if (!slot) return nullptr;
    if (!portal) {
        // The name may be the tracker's own (a level start passes it): it is
        // copied aside before the field is written.
        char copy[sizeof g_gameTracker.unitName];
        snprintf(copy, sizeof copy, "%s", name);
        memcpy(g_gameTracker.unitName, copy, sizeof copy);
        // The expected id is -1 on this path, so the tracker holds no real unit id until
        // STREAM_UnitLoadedStart writes the one from the file.
        g_gameTracker.currentUnitId = expectedId;
    } else {
        portal->destSlot = nullptr;
    }
    StartLoad(slot, name, expectedId, portal ? STREAM_UnitLoadedPortal : STREAM_UnitLoadedStart);
    return slot;
}

StreamUnit* STREAM_UseUnitInSlot(const char* name, StreamPortal* portal) {
    StreamUnit* slot = STREAM_FindUnitByName(name);
    // A unit still loading is returned untouched: it has no complete data to link or make current,
    // and its completion does that work on arrival.
    if (!slot || slot->state != UNITSTATE_LOADED) return slot;
    slot->passMark = 0;
    if (portal)
        STREAM_LinkUnit(slot);
    else
        STREAM_SetCurrentUnit(slot);
    return slot;
}

StreamUnit* STREAM_RequestUnit(const char* name) {
    StreamUnit* slot = FirstFreeSlot(name);
    if (slot) StartLoad(slot, name, -1, STREAM_UnitLoadedPortal);
    return slot;
}

StreamUnit* STREAM_RequestComponentUnit(const char* name, ComponentPlacement* placement,
                                        SectionLoadCallback completion) {
    StreamUnit* slot = FirstFreeSlot(name);
    if (!slot) {
        STREAM_FreeComponentPlacement(placement);
        return nullptr;
    }
    StartLoad(slot, name, -1, completion);
    // This has to follow StartLoad, which sets the field to null. From here the slot owns the
    // placement, and it is freed at the end of STREAM_UnitLoaded or when the load is cancelled.
    slot->component = placement;
    return slot;
}

void STREAM_FreeComponentPlacement(ComponentPlacement* placement) {
    if (placement) MEM_GetAllocator()->Free(placement);
}

StreamUnit* STREAM_FindUnit(int32_t id) {
    for (StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_LOADED && slot.unitId == id) return &slot;
    return nullptr;
}

StreamUnitData* STREAM_GetUnitData(int32_t id) {
    StreamUnit* slot = STREAM_FindUnit(id);
    return slot ? slot->data : nullptr;
}

StreamUnit* STREAM_FindUnitByName(const char* name) {
    for (StreamUnit& slot : g_streamUnits)
        if (IsLive(slot) && UTIL_CompareNoCase(slot.name, name) == 0) return &slot;
    return nullptr;
}

bool STREAM_IsFileSystemBusy() {
    TRACE_NoteCall("STREAM_IsFileSystemBusy");
    FileSystem* fileSystem = FILE_GetFileSystem();
    const bool before = fileSystem->Busy();
    fileSystem->Pump();
    // Busy on either side of the pump counts, so a read that finishes during this call is still
    // reported as busy once and the caller sees idle on the next call at the earliest.
    return before || fileSystem->Busy();
}

bool STREAM_IsFileSystemIdle() {
    FileSystem* fileSystem = FILE_GetFileSystem();
    fileSystem->Pump();
    return !fileSystem->Busy();
}

bool STREAM_WaitUnitLoaded(StreamUnit* slot, bool newlyRequested) {
    if (slot->state != UNITSTATE_LOADING && (slot->flags & UNITFLAG_READY)) {
        g_unitRequestRoutine(slot->name, nullptr, 1);
        return true;
    }
    // Each round pumps the file system, sleeps 5 ms and runs one loading frame. The pump is what
    // moves the read forward; without it the loop would wait on a file nobody reads.
    while (!SECTION_IsLoaded(slot->file)) {
        FILE_GetFileSystem()->Pump();
        HOST_SleepMicroseconds(kLoadWaitUs);
        if (!GAMELOOP_LoadingTick()) return false;
    }
    if (!newlyRequested) {
        // The unit is normally in its slot by now, so this request finds it there and makes it
        // current instead of reading the file again.
        STREAM_LoadUnit(slot->name, nullptr, 1);
        OBJECT_CancelPendingLoads();
    }
    return true;
}

void STREAM_UnitLoadedStart(void* data, uint32_t, uint32_t user, SectionFile* file) {
    StreamUnit* slot = SlotOf(user);
    StreamUnitData* unit = TakeArrivedUnit(slot, data, file);
    // The id is stored before STREAM_UnitLoaded so that the unit counts as current there: it is
    // then not connected to another unit and receives UNITFLAG_LOADED_CURRENT.
    g_gameTracker.currentUnitId = unit->unitId;
    g_gameTracker.drawUnitData = unit;
    PAD_ClearAll();
    STREAM_UnitLoaded(slot);
    // The start unit is the player's first unit: its base camera settings
    // are installed as crossing into it would, so that its push is taken.
    UnitRenderSettings* settings = unit->settings;
    CAMERA_SetBaseSettingsById(settings ? settings->cameraSettingsId : 0, settings,
                               settings ? int32_t(settings->cameraSettingsValue) : 0);
    if (settings) {
        CAMERA_PushSettingsById(settings->cameraSettingsId, unit->unitId, 0, int32_t(settings->cameraSettingsValue));
        if (const UnitScreenEffect* effect = STREAM_FirstUnitEffect(unit))
            STREAM_TriggerUnitLink(effect->effectId, unit->unitId, -1.0f);
    }
}

void STREAM_UnitLoadedPortal(void* data, uint32_t, uint32_t user, SectionFile* file) {
    StreamUnit* slot = SlotOf(user);
    StreamUnitData* unit = TakeArrivedUnit(slot, data, file);
    STREAM_UnitLoaded(slot);
    const Instance* player = g_gameTracker.playerInstance;
    // Covers a player who is already in the unit when its file arrives. It comes after
    // STREAM_UnitLoaded, so the unit has first been connected to the one that was current until
    // then.
    if (player && player->unitId == unit->unitId) STREAM_SetCurrentUnit(slot);
}

// Runs once for each load, with the slot's data and id already in place. The tracker's loadingUnit
// names the slot for the length of the call, so code called from here can tell which unit is
// arriving. Undo any new tie made here in STREAM_DumpUnit, or in STREAM_FlushPendingReleases if it
// is memory the dumped unit still needs.
void STREAM_UnitLoaded(StreamUnit* slot) {
    StreamUnitData* data = slot->data;
    STREAM_CheckUnitData(data, slot->file, slot->name);
    g_gameTracker.loadingUnit = slot;
    QENCine_OnUnitLoaded(data);
    for (int32_t i = 0; i < data->soundMarkerCount; ++i) SOUND_LinkMarker(&data->soundMarkers[i]);
    slot->state = UNITSTATE_LOADED;
    // From here on a dump frees what the slot holds, the boxes among it.
    BuildNodeBoxes(data);
    if (!s_noLink) OBJECT_RequestUnitObjects(slot);

    UnitGeometry* geometry = data->geometry;
    // A height of exactly 0 stands for none and becomes plus or minus kUnitHeightNone by bit 0 of
    // the flags. Any other is relative to the unit's origin and is made absolute: 100 with an
    // origin z of -20 becomes 80. The field is changed in place, so a second run on the same data
    // would add the origin twice.
    if (data->height == 0.0f)
        data->height = (data->flags & 1) ? kUnitHeightNone : -kUnitHeightNone;
    else if (geometry && geometry->origin)
        data->height += geometry->origin->origin.z;
    PlaceIntros(data);

    NAV_AddUnitPiece(data);
    STREAM_CreateCellGroup(slot);
    SIGNAL_LinkPortals(data);
    // The current unit is not connected to itself. For the others STREAM_FindUnit answers null
    // while the current unit is not loaded, so the second argument may be null.
    if (!IsCurrent(slot)) STREAM_ConnectUnit(slot, STREAM_FindUnit(g_gameTracker.currentUnitId));
    if (slot->flags & UNITFLAG_KEEP) STREAM_MoveUnit(slot, kComponentParking);
    GFX_CreateUnitVertexBuffers(data);
    // The unit's scene data is placed at once: the scene glue hears of it.
    if (slot->cellGroup) StreamUnitDataLoaded(slot);
    if (geometry) SPLINE_InitUnitObjects(geometry);

    slot->fogNear = data->fogNearDistance;
    slot->fogAltFar = data->fogFarDistance;
    slot->fogFar = data->farDistance;
    memcpy(slot->fogColor, data->fogColor, sizeof slot->fogColor);
    slot->fogOverride = 0;
    // The bits are added, which keeps those set while the file was loading, such as UNITFLAG_KEEP.
    // Outside a jump the current unit gains 0x0840 and any other 0x0040; during a jump both gain
    // 0x0400.
    if (!g_gameTracker.cineJump)
        slot->flags |= UNITFLAG_LOADED | (IsCurrent(slot) ? UNITFLAG_LOADED_CURRENT : 0);
    else
        slot->flags |= UNITFLAG_LOADED_IN_JUMP;

    if (!s_noLink) SAVE_BufferUnitRecords(slot);
    SAVE_RestoreUnitRecord(slot);
    EVENTMODULE_LoadUnitModule(slot);
    ATTACKWAVE_LinkUnit(slot);
    AI_OnUnitLoaded(data);
    MARKUP_AddUnit(g_markupManager, data, kMarkupAllKinds);
    AddPhysicsLinks(slot);
    GFX_RemapUnitTextureIds(slot);
    FreeComponentRecord(slot);
    s_noLink = false;
    g_gameTracker.loadingUnit = nullptr;
}

void STREAM_DumpUnit(StreamUnit* slot, bool keepState) {
    STREAM_DestroyCellGroup(slot);
    // Portals of loaded units hold slot addresses, and the slot will later hold another unit.
    // Without this step such a portal would then lead into the wrong one.
    for (StreamUnit& other : g_streamUnits) {
        if (other.state != UNITSTATE_LOADED || !other.data->geometry) continue;
        UnitGeometry* geometry = other.data->geometry;
        for (int32_t p = 0; p < geometry->portalCount; ++p)
            if (geometry->portals[p].destSlot == slot) geometry->portals[p].destSlot = nullptr;
    }
    // A unit that never finished loading was not tied to the other systems, so cancelling the read
    // is enough and the slot is free at once, without waiting for the flush.
    if (slot->state == UNITSTATE_LOADING) {
        SECTION_CancelLoad(&slot->file);
        FreeComponentRecord(slot);
        ClearSlot(slot);
        return;
    }
    if (slot->state != UNITSTATE_LOADED) return;

    StreamUnitData* data = slot->data;
    if (UnitRenderSettings* settings = data->settings)
        for (uint32_t e = 0; e < settings->effectCount; ++e)
            STREAM_StopScreenEffectBlend(settings->effects[e].effectId, slot->unitId);
    QENCine_OnUnitDumped(data);
    for (int32_t i = 0; i < data->soundMarkerCount; ++i) SOUND_UnlinkMarker(&data->soundMarkers[i]);
    // Instances go while the unit's data is still in memory, since their intros lie in it.
    RemoveUnitInstances(slot, keepState);
    LITE_RemoveUnit(slot);
    EVENTMODULE_UnloadUnitModule(slot);
    if (keepState) SAVE_WriteUnitRecord(slot->unitId, data);
    AI_OnUnitDumped(data);
    MARKUP_RemoveUnit(g_markupManager, data);
    NAV_RemoveUnitPiece(data);
    if (g_gameWorld) PHYS_ClearMeshList(g_gameWorld, STREAM_SlotIndex(slot));
    slot->state = UNITSTATE_DUMPED;
}

void STREAM_DumpAllExcept(int32_t id, bool keepState) {
    QENCine_StopAll();
    // A unit requested through a portal carries its expected id, so it can be spared while still
    // loading. One requested without a portal has -1 until its file arrives and is cancelled
    // unless id is -1.
    for (StreamUnit& slot : g_streamUnits)
        if (IsLive(slot) && slot.unitId != id) STREAM_DumpUnit(&slot, keepState);
    g_gameTracker.drawUnitData = nullptr;
    FX_PurgeDeadPrimitives();
}

// At draw count 500 a unit marked at 500 stays and one last marked at 499 goes. Loading units are
// judged the same way: a new request starts with mark 0, so it is cancelled unless it is marked in
// this pass or has the keep bit.
void STREAM_DumpStaleUnits() {
    for (StreamUnit& slot : g_streamUnits)
        if (IsLive(slot) && slot.passMark != g_gameTracker.drawCount && !(slot.flags & UNITFLAG_KEEP))
            STREAM_DumpUnit(&slot, true);
    FX_PurgeDeadPrimitives();
}

namespace {
bool s_shaderPath;
}  // namespace

void STREAM_SetShaderPathFlag(bool on) {
    s_shaderPath = on;
}

bool STREAM_GetShaderPathFlag() {
    return s_shaderPath;
}

void STREAM_FlushPendingReleases() {
    const bool objectsFreed = OBJECT_FreeReleased();
    for (StreamUnit& slot : g_streamUnits) {
        if (slot.state != UNITSTATE_DUMPED) continue;
        // The vertex buffers and node boxes are reached through the unit's data, so they are
        // released before SECTION_Unload takes that data away. ClearSlot comes last and makes the
        // slot available to new requests.
        GFX_ReleaseUnitVertexBuffers(slot.data);
        EachCollisionMesh(slot.data, COLL_FreeNodeBoxes);
        SECTION_Unload(&slot.file);
        ClearSlot(&slot);
    }
    if (objectsFreed) FX_KillEffectsWithStaleTextures();
}

void STREAM_MarkUnitNeeded(int32_t id) {
    for (StreamUnit& slot : g_streamUnits)
        if (IsLive(slot) && slot.unitId == id) slot.passMark = g_gameTracker.drawCount;
}

Vector STREAM_GetWorldOffset(const StreamUnitData* data) {
    const UnitGeometry* geometry = data ? data->geometry.Get() : nullptr;
    if (!geometry || !geometry->origin) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector& origin = geometry->origin->origin;
    // The fourth component is set to 0 whatever the origin holds, so adding the offset to a point
    // leaves the point's own w unchanged.
    return Vector(origin.x, origin.y, origin.z, 0.0f);
}

const UnitScreenEffect* STREAM_FirstUnitEffect(const StreamUnitData* data) {
    const UnitRenderSettings* settings = data ? data->settings.Get() : nullptr;
    // Only the first entry is looked at: when it is disabled the answer is null even if a later
    // one is enabled.
    if (!settings || settings->effectCount == 0 || !settings->effects[0].enabled) return nullptr;
    return settings->effects.Get();
}

// The result points into the unit's data and must not be kept beyond the unit's dump.
GeometryGroup* STREAM_FindGeometryGroup(StreamUnit* slot, int32_t id) {
    if (slot->state != UNITSTATE_LOADED || !slot->data->geometry) return nullptr;
    UnitGeometry* geometry = slot->data->geometry;
    for (int32_t g = 0; g < geometry->groupCount; ++g)
        if (geometry->groups[g].id == id) return &geometry->groups[g];
    return nullptr;
}

namespace {

Intro* FindIntroIn(StreamUnitData* data, int32_t introId) {
    // The test of data is part of the loop condition, so null data ends the search before
    // introCount is read.
    for (int32_t i = 0; data && i < data->introCount; ++i)
        if (data->intros[i].introId == introId) return &data->intros[i];
    return nullptr;
}

}  // namespace

Intro* STREAM_FindIntro(int32_t unitId, int32_t introId) {
    const StreamUnit* slot = STREAM_FindUnit(unitId);
    return slot ? FindIntroIn(slot->data, introId) : nullptr;
}

Intro* STREAM_FindIntroInLoadedUnits(int32_t introId, int32_t* unitId) {
    if (unitId) *unitId = 0;
    Intro* found = nullptr;
    for (StreamUnit& slot : g_streamUnits) {
        if (slot.state != UNITSTATE_LOADED || !slot.data) continue;
        // The search does not stop at a match, so both the result and the id are overwritten by
        // later slots: an intro id held in slots 2 and 7 gives the one in slot 7.
        if (Intro* intro = FindIntroIn(slot.data, introId)) {
            found = intro;
            if (unitId) *unitId = slot.unitId;
        }
    }
    return found;
}

/*
 * Shifts the world so that the unit the player enters lies at the origin. STREAM_ChangePlayerUnit
 * goes through g_enterUnitRoutine; the default leads to STREAM_EnterUnitWith, which waits for the
 * load, releases stale units and negates the unit's origin into one offset. That same offset then
 * goes to the scene, the unit, the global lists, physics and markup, so that their positions still
 * agree afterwards. STREAM_MoveUnit does the unit's own share, from portals and spline tracks to
 * instances. s_lastEntered carries the entered name over to the next entry.
 */
#include "world/units/enter_units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/ai_units.h"
#include "ai/nav/nav_clients.h"
#include "anim/key_tracks.h"
#include "camera/camera.h"
#include "camera/camera_marker.h"
#include "camera/camera_settings.h"
#include "cine/cinematics.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "fx/effect_primitives.h"
#include "fx/softbody/soft_body.h"
#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "player/player_units.h"
#include "world/eventcode/value_fades.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lights.h"
#include "world/instance/lite_instance.h"
#include "world/markers/attack_waves.h"
#include "world/markup/markup.h"
#include "world/messages/message_ring.h"
#include "world/save/game_progress.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/object_tracker.h"
#include "world/units/screen_effect_blends.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"
#include "world/units/terrain_format.h"
#include "world/messages/message_catalogue.h"

EnterUnitRoutine g_enterUnitRoutine = STREAM_EnterUnit;
UnitRequestRoutine g_unitRequestRoutine = STREAM_LoadUnit;

namespace {


char s_lastEntered[sizeof(StreamUnit::name)];

void Move(Vector* v, const Vector& d) {
    v->x += d.x;
    v->y += d.y;
    v->z += d.z;
}

void Move(float* xyz, const Vector& d) {
    xyz[0] += d.x;
    xyz[1] += d.y;
    xyz[2] += d.z;
}

void Move(int16_t* xyz, const int32_t (&d)[3]) {
    for (int i = 0; i < 3; ++i) xyz[i] = int16_t(xyz[i] + d[i]);
}

// A set's position track moves with the unit: its key values and, on
// Bezier tracks, both control points; its times stay. A track shared by
// several sets moves once.
void MoveTrack(SplineSet* set, const Vector& d, std::vector<const VectorTrack*>* moved) {
    VectorTrack* track = set ? set->position.Get() : nullptr;
    if (!track || std::find(moved->begin(), moved->end(), track) != moved->end()) return;
    moved->push_back(track);
    VectorKey* keys = track->Keys();
    for (uint16_t k = 0; k < track->count; ++k) {
        Move(&keys[k].value, d);
        if (track->IsBezier()) {
            Move(&keys[k].handle1, d);
            Move(&keys[k].handle2, d);
        }
    }
}

// One list of moved tracks serves both the placed records and the terrain objects, so a track
// shared between the two kinds is not shifted twice.
void MoveGeometryRecords(UnitGeometry* geometry, const Vector& d) {
    std::vector<const VectorTrack*> moved;
    for (int32_t i = 0; i < geometry->placedCount; ++i) {
        Move(&geometry->placed[i].position, d);
        MoveTrack(geometry->placed[i].splineSet, d, &moved);
    }
    for (int32_t i = 0; i < geometry->curveEntryCount; ++i) Move(geometry->curveEntries[i].centre, d);
    for (int32_t i = 0; i < geometry->objectCount; ++i) {
        TerrainObject& object = geometry->objects[i];
        // Row 3 holds the translation; the rotation rows stay as they are.
        Move(object.base.m[3], d);
        Move(object.world.m[3], d);
        MoveTrack(object.splineSet, d, &moved);
    }
    for (int32_t i = 0; i < geometry->portalCount; ++i) {
        StreamPortal& portal = geometry->portals[i];
        Move(&portal.boxMin, d);
        Move(&portal.boxMax, d);
        for (Vector& corner : portal.corners) Move(&corner, d);
    }
}

void MoveDataRecords(StreamUnitData* data, const Vector& d) {
    for (int32_t i = 0; i < data->markupCount; ++i) {
        MarkupRecord& record = data->markup[i];
        Move(record.position, d);
        if (MarkupPolyline* line = record.polyline) {
            // The points lie directly behind the polyline's header, count of them.
            Vector* points = reinterpret_cast<Vector*>(line + 1);
            for (uint32_t p = 0; p < line->count; ++p) Move(&points[p], d);
        }
    }
    // Box records hold 16-bit whole numbers, so the offset is rounded first: 10.6 becomes 11. Both
    // points of a record take the same rounded step and keep their distance.
    const int32_t whole[3] = {int32_t(lrintf(d.x)), int32_t(lrintf(d.y)), int32_t(lrintf(d.z))};
    for (int32_t i = 0; i < data->boxRecordCount; ++i) {
        Move(data->boxRecords[i].first, whole);
        Move(data->boxRecords[i].second, whole);
    }
    // A collision mesh moves by its origin.
    if (CollisionMesh* mesh = data->signalMesh) Move(&mesh->origin, d);
}

void MoveInstances(int32_t unitId, const Vector& d) {
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (instance->unitId != unitId) continue;
        Move(&instance->position, d);
        Move(&instance->previousPosition, d);
        FX_TranslateSoftBodies(instance, d);
        if (instance->characterProxy) {
            // The proxy is set from the instance's position, so this has to follow the move above.
            PHYS_SetCharacterProxyBase(instance->characterProxy, instance->position);
            PHYS_SyncCharacterProxy(instance->characterProxy);
        }
        MSG_Post<kMsgWorldShift>(instance, &d);
    }
    LITE_MoveUnit(d, unitId);
}

// The normal portal step: the linked neighbours are requested (a loaded one
// is linked and aligned at once).
void RequestLinkedNeighbour(StreamUnitData* data, StreamPortal* portal) {
    // The name may fill its whole field without a terminator; the zeroed extra byte ends the copy.
    char portalName[sizeof portal->name + 1] = {};
    memcpy(portalName, portal->name, sizeof portal->name);
    if (!(SIGNAL_FindForStreaming(data, portal->ownSignalId)->flags & kSignalLinked)) return;
    // Without this test the fixed component portal names would be passed to STREAM_LoadUnit as if
    // they were unit names.
    if (STREAM_IsComponentPortalName(portalName)) return;
    STREAM_LoadUnit(portalName, portal, 1);
}

}  // namespace

bool STREAM_IsComponentPortalName(const char* name) {
    return UTIL_CompareNoCase(name, "comp_exit1") == 0 || UTIL_CompareNoCase(name, "comp_entry1") == 0;
}

void STREAM_ResetEnterUnit() {
    s_lastEntered[0] = 0;
}

StreamUnit* STREAM_EnterUnit(const char* name, GameTracker* tracker) {
    return STREAM_EnterUnitWith(name, tracker, true, RequestLinkedNeighbour);
}

StreamUnit* STREAM_EnterUnitWith(const char* name, GameTracker* tracker, bool takeLevel, EnterPortalStep portalStep) {
    // A unit entered before and still loading is not wanted any more. Its
    // slot is freed at once: left loading without a file it would be taken
    // for loaded by the next wait on it.
    if (s_lastEntered[0]) {
        // This also covers entering the same name twice while it loads: the slot is dumped here
        // and the name is looked up afresh below.
        StreamUnit* previous = STREAM_FindUnitByName(s_lastEntered);
        if (previous && previous->state == UNITSTATE_LOADING) STREAM_DumpUnit(previous, false);
    }
    // Overwrites the earlier name, so it has to come after the lookup above. The name is
    // remembered even if the request below finds no slot.
    snprintf(s_lastEntered, sizeof s_lastEntered, "%s", name);

    bool newlyRequested = false;
    StreamUnit* slot = STREAM_FindUnitByName(name);
    if (!slot) {
        slot = STREAM_LoadUnit(name, nullptr, 1);
        newlyRequested = true;
    }
    if (!slot) return nullptr;
    if (takeLevel) SAVE_SetLevelFromUnitName(name);
    // A slot returned from here has not been entered: nothing was shifted and no neighbour
    // requested. Callers that need the unit in place must check its state, not just for null. The
    // level taken above stays taken.
    if (!STREAM_WaitUnitLoaded(slot, newlyRequested) || slot->state != UNITSTATE_LOADED) return slot;
    if (!tracker->cineJump) slot->flags |= UNITFLAG_ENTERED;

    StreamUnitData* data = slot->data;
    UnitGeometry* geometry = data->geometry;
    Vector offset(0.0f, 0.0f, 0.0f, 0.0f);
    // An origin at (1000, -200, 50) gives the offset (-1000, 200, -50), which brings it to zero.
    // Without geometry or an origin record the offset stays zero and the steps below still run.
    if (geometry && geometry->origin) {
        const Vector& origin = geometry->origin->origin;
        offset = Vector(-origin.x, -origin.y, -origin.z, 0.0f);
    }

    ++tracker->drawCount;
    // The entered unit and those its portals lead to must be marked before STREAM_DumpStaleUnits
    // runs, or they could be taken for stale.
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p)
        STREAM_MarkUnitNeeded(geometry->portals[p].destUnitId);
    STREAM_MarkUnitNeeded(slot->unitId);
    STREAM_DumpStaleUnits();
    OBJECT_DumpUnneeded(slot);

    SCENE_ShiftWorld(offset);
    STREAM_MoveUnit(slot, offset);
    STREAM_ShiftGlobals(offset);

    // Runs after STREAM_MoveUnit, so the portal boxes and corners are already in the new
    // coordinates when a neighbour is aligned to them.
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p) portalStep(data, &geometry->portals[p]);
    PHYS_ShiftWorld(offset);
    MARKUP_ShiftAll(g_markupManager, offset);
    return slot;
}

void STREAM_ChangePlayerUnit() {
    TRACE_NoteCall("STREAM_ChangePlayerUnit");
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return;
    PLAYER_ClearUnitValues();
    INSTANCE_ClearSurfaceLinks(player);
    StreamUnit* unit = STREAM_FindUnit(player->unitId);
    if (!unit) return;
    // Called through the pointer so that a running component chain gets the unit change instead of
    // STREAM_EnterUnit.
    g_enterUnitRoutine(unit->name, &g_gameTracker);
    g_gameTracker.currentUnitId = unit->unitId;
    INSTANCE_SetUnit(player, unit->unitId);
    const UnitRenderSettings* settings = unit->data->settings;
    // A unit without settings gets camera settings id 0 and value 0.
    CAMERA_SetBaseSettingsById(settings ? settings->cameraSettingsId : 0, settings,
                               settings ? int32_t(settings->cameraSettingsValue) : 0);
}

// Needs a slot whose data is loaded, as data is read without a test; geometry may be null, and the
// parts that hang on it are then skipped.
void STREAM_MoveUnit(StreamUnit* slot, const Vector& d) {
    StreamUnitData* data = slot->data;
    UnitGeometry* geometry = data->geometry;
    SCENE_ShiftCellGroup(slot, d);
    if (geometry) MoveGeometryRecords(geometry, d);
    MoveDataRecords(data, d);
    QENCine_RelocateUnit(data, d);
    EVENT_MoveUnitFades(slot->unitId, d.z);
    NAV_ShiftUnitPiece(data, d);
    for (int32_t i = 0; i < data->soundMarkerCount; ++i) Move(data->soundMarkers[i].position, d);
    // Both signs of kUnitHeightNone are markers, not heights; adding to them would turn them into
    // ordinary values. A real height of 500 moved by -50 becomes 450.
    if (data->height != kUnitHeightNone && data->height != -kUnitHeightNone) data->height += d.z;
    for (int32_t g = 0; geometry && g < geometry->groupCount; ++g) {
        GeometryGroup& group = geometry->groups[g];
        Move(&group.position, d);
        if (group.physicsLink) Move(&group.physicsLink->origin, d);
        if (TerrainGroup* terrain = group.terrain) Move(terrain->position, d);
    }
    // The origin record moves too, so after an entry it reads zero and entering the unit again
    // yields no further shift. Ground heights are looked up relative to it, which is why the
    // height tiles need no change here.
    if (UnitOrigin* origin = geometry ? geometry->origin.Get() : nullptr) {
        Move(&origin->origin, d);
        if (origin->physicsLink) Move(&origin->physicsLink->origin, d);
    }
    MoveInstances(slot->unitId, d);
    AI_OnUnitObjectsChanged(data, d);
    ATTACKWAVE_MoveUnit(slot, d);
}

// These lists are not picked by unit, so this belongs to a shift of the whole world, once for
// each, and not to the move of a single unit.
void STREAM_ShiftGlobals(const Vector& offset) {
    CAMERA_Relocate(&g_camera, offset, 0);
    FX_ShiftEffectLists(offset);
    LIGHT_MoveWorldLights(offset);
    STREAM_ShiftScreenEffectBlends(offset);
    PLAYER_MoveUnitValues(offset);
}

/*
 * Finds where a segment passes through the signal meshes of loaded units and acts on the hits. The
 * per-frame check probes the last movement of each eligible instance and fires only signals of the
 * instance's own unit. For the player, or what carries her, it first probes the reversed segment
 * and leaves the signals met there. The portal search runs the same probe from the camera's target
 * to the camera and picks the unit behind a hand-over signal.
 */
#include "world/instance/signal_crossings.h"

#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "physics/collision_mesh.h"
#include "physics/mesh_queries.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/signals.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

// Every surface of a signal mesh counts.
constexpr uint32_t kSignalSurfaces = 255;
// Objects (second flag word) that still cross signals while suspended.
constexpr uint32_t kObjectCrossesWhileSuspended = 0x200000;
// The player's segment runs this far above her feet; an enemy's whose centre
// is its root segment, the second height above it.
constexpr float kPlayerProbeHeight = 200.0f;
constexpr float kEnemyProbeHeight = 100.0f;

Vector Raised(Vector v, float by) {
    v.z += by;
    return v;
}

Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Suspension bars an instance unless its object has the crossing bit, and the no-collision-lists
// flag bars it unless it is an enemy; post-move being off bars it regardless. Both matrix sets
// must exist, since the caller takes the segment's ends from them for all but the player.
bool CrossesSignals(const Instance* instance) {
    const uint32_t f2 = instance->flags2;
    const uint32_t objectFlags2 = instance->object->flags2;
    if ((f2 & INSTANCE_FLAG2_SUSPENDED) && !(objectFlags2 & kObjectCrossesWhileSuspended)) return false;
    if (f2 & INSTANCE_FLAG2_POST_MOVE_OFF) return false;
    if ((f2 & INSTANCE_FLAG2_NO_COLLISION_LISTS) && !(objectFlags2 & kObjectEnemy)) return false;
    return instance->matrices && instance->previousMatrices;
}

// The ids run parallel to the unit's signals, so the pointer's offset in that array is the index;
// the signal must belong to this unit.
int32_t SignalId(const StreamUnitData* unit, const StreamSignal* signal) {
    return unit->signalIds[signal - unit->signals.Get()];
}

}  // namespace

int32_t STREAM_ProbeSignals(SignalHit* hits, const Vector& from, const Vector& to) {
    int32_t n = 0;
    for (StreamUnit& slot : g_streamUnits) {
        if (n == kSignalHitCount) break;
        if (slot.state != UNITSTATE_LOADED || !slot.data->signalMesh) continue;
        const CollisionMesh* mesh = slot.data->signalMesh;
        MeshRayRecord found[kSignalHitCount];
        const int32_t count = COLL_RayMeshAll(mesh, found, kSignalHitCount, from, to, kSignalSurfaces);
        for (int32_t i = 0; i < count && n < kSignalHitCount; ++i) {
            // A path is probed piece by piece: a crossing at the very start
            // was the previous piece's end, which counted already.
            if (found[i].fraction == 0.0f) continue;
            // The face carries an index into its unit's signals; the none value has to be dropped
            // before it is used as one.
            const uint16_t signal = found[i].face->extra;
            if (signal == kSignalFaceNone) continue;
            hits[n++] = SignalHit{uint32_t(found[i].face - mesh->faces.Get()), &slot.data->signals[signal], slot.data};
        }
    }
    return n;
}

void INSTANCE_CheckSignalCrossings() {
    TRACE_NoteCall("INSTANCE_CheckSignalCrossings");
    const Instance* player = g_gameTracker.playerInstance;
    SignalHit hits[kSignalHitCount];
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (!CrossesSignals(instance)) continue;
        const bool drivesCamera = player && (instance == player || instance == player->parent);
        Vector from, to;
        if (instance == player) {
            from = Raised(instance->previousPosition, kPlayerProbeHeight);
            to = Raised(instance->position, kPlayerProbeHeight);
        } else {
            const int32_t centre = instance->centreSegment;
            // Only an enemy centred on segment 0 is raised: a root at z 50 is probed at 150.
            const float raise = centre == 0 && (instance->object->flags2 & kObjectEnemy) ? kEnemyProbeHeight : 0.0f;
            from = Raised(Translation(instance->previousMatrices[centre]), raise);
            to = Raised(Translation(instance->matrices[centre]), raise);
        }
        if (drivesCamera) {
            StreamUnitData* own = STREAM_GetUnitData(instance->unitId);
            // The ends are swapped to find the signals crossed the other way.
            const int32_t n = STREAM_ProbeSignals(hits, to, from);
            for (int32_t i = 0; i < n; ++i)
                if (hits[i].unit.Get() == own)
                    SIGNAL_Leave(instance, own, hits[i].signal, SignalId(own, hits[i].signal));
        }
        // Looked up again, so that a change of unit made while leaving counts. Should the lookup
        // give null, no hit matches and nothing fires.
        StreamUnitData* own = STREAM_GetUnitData(instance->unitId);
        const int32_t n = STREAM_ProbeSignals(hits, from, to);
        for (int32_t i = 0; i < n; ++i) {
            if (hits[i].unit.Get() != own) continue;
            StreamSignal* signal = hits[i].signal;
            if (drivesCamera) signal->flags |= kSignalFiredByPlayer;
            SIGNAL_Fire(instance, own, signal, SignalId(own, signal));
            SIGNAL_NoteFired(signal);
        }
    }
}

StreamUnit* STREAM_FindUnitAcrossPortal(const Camera* camera) {
    const Instance* target = camera->target;
    StreamUnit* home = target ? STREAM_FindUnit(target->unitId) : nullptr;
    if (!home) return nullptr;
    Vector start;
    if (target == g_gameTracker.playerInstance) {
        // A carried player is probed from her parent's position: a parent at z 10 starts the
        // segment at 210.
        start = Raised(target->parent ? target->parent->position : target->position, kPlayerProbeHeight);
    } else {
        if (!target->matrices) return nullptr;
        start = Translation(target->matrices[target->centreSegment]);
    }
    SignalHit hits[kSignalHitCount];
    const int32_t n = STREAM_ProbeSignals(hits, start, camera->position);
    StreamUnit* seen[kSignalHitCount];
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (hits[i].unit.Get() != home->data || !SIGNAL_HasHandOver(hits[i].signal)) continue;
        if (StreamUnit* behind = STREAM_FindUnit(SIGNAL_GetPortal(home, hits[i].signal)->destUnitId))
            seen[count++] = behind;
    }
    if (count == 0) return nullptr;
    if (count == 1) return seen[0];
    // With several hits, the first unit other than the target's own wins: units 12 and 15 seen
    // from 12 give 15. A single hit was returned above without this test.
    for (int32_t i = 0; i < count; ++i)
        if (seen[i]->unitId != target->unitId) return seen[i];
    return nullptr;
}

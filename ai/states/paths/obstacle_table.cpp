/*
 * Keeps a fixed table of the instances that cut holes in the navigation mesh and decides when each
 * is carved, carved again or dropped. NAV_UpdateInstanceObstacle drives it: an unknown instance is
 * added, a known one is either removed or has its motion noted. Slot state is held in bit sets
 * beside the entries, inside the planner that PATH_GetPlanner returns. Marker obstacles bypass the
 * table and go to the mesh with their unit's data.
 */
#include "ai/states/paths/obstacle_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/nav/nav_clients.h"
#include "ai/states/paths/path_request.h"
#include "core/math/angles.h"
#include "platform/host/host.h"
#include "core/math/matrix.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"

namespace {

// The upper bits of the index pick the word and the low five the bit: entry 37 is bit 5 of word 1.
// Two words give 64 bits, enough for the 50 entries.
bool Bit(const uint32_t* set, int32_t i) { return (set[i >> 5] >> (i & 31)) & 1u; }
void SetBit(uint32_t* set, int32_t i) { set[i >> 5] |= 1u << (i & 31); }
void ClearBit(uint32_t* set, int32_t i) { set[i >> 5] &= ~(1u << (i & 31)); }

const char* ObjectName(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

// Each axis is tested by itself, so a shift of 0.9 on all three does not count although it is
// about 1.56 long.
bool Moved(const Vector& p, const Vector& q, const Vector& r, const Vector& s) {
    return std::fabs(p.x - q.x) > 1.0f || std::fabs(p.y - q.y) > 1.0f || std::fabs(p.z - q.z) > 1.0f ||
           std::fabs(r.x - s.x) > kMathRadiansPerDegree || std::fabs(r.y - s.y) > kMathRadiansPerDegree || std::fabs(r.z - s.z) > kMathRadiansPerDegree;
}

}  // namespace

NavObstacleTable* NAV_GetObstacleTable() { return &PATH_GetPlanner()->obstacles; }

void NavObstacleTable::Clear() { std::memset(this, 0, sizeof *this); }

int32_t NavObstacleTable::Find(const Instance* instance) const {
    // Both bits must be set because Remove clears only the registered one and leaves the old
    // pointer in the entry.
    for (int32_t i = 0; i < kNavObstacleEntries; ++i)
        if (Bit(registered, i) && Bit(valid, i) && entries[i].instance == instance) return i;
    return -1;
}

bool NavObstacleTable::Add(Instance* instance) {
    // Takes the first free slot without looking for the instance, so the caller must have seen
    // Find fail, or it would hold two.
    for (int32_t i = 0; i < kNavObstacleEntries; ++i) {
        if (Bit(registered, i)) continue;
        // An instance that gives no box keeps no entry: it would hold a
        // place and cut nothing. It is tried again next frame.
        if (!NAV_AddInstanceObstacle(instance)) return false;
        SetBit(registered, i);
        SetBit(valid, i);
        // Remove leaves this bit as it was; a newcomer in a reused slot would otherwise be carved
        // a second time once the rest had passed.
        ClearBit(moving, i);
        entries[i].instance = instance;
        entries[i].unitId = instance->unitId;
        entries[i].lastMotion = AI_Clock;
        return true;
    }
    WarnFull(instance);
    return false;
}

// Once per instance: a full table is retried every frame.
void NavObstacleTable::WarnFull(Instance* instance) {
    int32_t slot = -1;
    for (int32_t i = 0; i < kNavObstacleEntries; ++i) {
        if (INSTANCE_RefGet(&warned[i]) == instance) return;
        if (slot < 0 && !INSTANCE_RefGet(&warned[i])) slot = i;
    }
    // With 50 live instances noted, the places are overwritten in turn: a count of 53 gives slot
    // 3. One pushed out this way may be reported again.
    if (slot < 0) slot = int32_t(warnedNext++ % uint32_t(kNavObstacleEntries));
    INSTANCE_RefSet(&warned[slot], instance);
    char text[128];
    std::snprintf(text, sizeof text, "Nav obstacle: table full, %s cuts no hole\n", ObjectName(instance));
    HOST_DebugOutput(text);
}

void NavObstacleTable::Remove(Instance* instance) {
    // Comes before the lookup, so the mesh is told even when the table holds no entry.
    NAV_RemoveInstanceObstacle(instance);
    const int32_t i = Find(instance);
    if (i >= 0) ClearBit(registered, i);
}

void NavObstacleTable::NoteMotion(Instance* instance, bool moved) {
    const int32_t i = Find(instance);
    if (i < 0) return;
    if (moved) {
        SetBit(moving, i);
        // Renewed on each moving frame, so the rest is counted from the last motion: last moved at
        // tick 100, carved again on the first call at or after 115.
        entries[i].lastMotion = AI_Clock;
        return;
    }
    // An entry at rest was carved where it stands and needs nothing more.
    if (!Bit(moving, i)) return;
    AiClock due = entries[i].lastMotion;
    due.AddTicks(int32_t(kNavObstacleRestTicks));
    if (!AI_Clock.HasReached(due)) return;
    ClearBit(moving, i);
    NAV_AddInstanceObstacle(instance);
    char text[128];
    std::snprintf(text, sizeof text, "Nav obstacle: %s re-carved at (%.0f, %.0f, %.0f)\n", ObjectName(instance),
                  double(instance->position.x), double(instance->position.y), double(instance->position.z));
    HOST_DebugOutput(text);
}

bool INSTANCE_HasMoved(const Instance* instance) {
    const ObjectModel* model =
        instance->object ? OBJECT_GetModel(instance->object, instance->model) : nullptr;
    // More than one segment makes index 1 valid. Its matrix is compared rather than the instance's
    // own position, which serves only when there is no such segment or one frame's matrices are
    // absent.
    if (model && model->segmentCount > 1 && instance->matrices && instance->previousMatrices) {
        const Matrix& now = instance->matrices[1];
        const Matrix& before = instance->previousMatrices[1];
        Vector a, b;
        Vector::EulerFromMatrix(&a, now);
        Vector::EulerFromMatrix(&b, before);
        return Moved(Vector(now.m[3][0], now.m[3][1], now.m[3][2]), Vector(before.m[3][0], before.m[3][1], before.m[3][2]),
                     a, b);
    }
    return Moved(instance->position, instance->previousPosition, instance->rotation, instance->previousRotation);
}

void NAV_UpdateInstanceObstacle(Instance* instance) {
    if (!instance) return;
    const int64_t parts = int64_t(INSTANCE_Query(instance, kQueryPartCount));
    const bool suspended = (instance->flags2 & INSTANCE_FLAG2_SUSPENDED) != 0;
    NavObstacleTable* table = NAV_GetObstacleTable();
    if (table->Find(instance) >= 0) {
        // The exact opposite of the condition for adding below, so an unchanged instance is not
        // dropped and added by turns.
        if (parts <= 0 && suspended)
            table->Remove(instance);
        else
            table->NoteMotion(instance, INSTANCE_HasMoved(instance));
    } else if (parts > 0 || !suspended) {
        table->Add(instance);
    }
}

void NAV_RemoveAgent(Instance* instance) {
    NAV_GetObstacleTable()->Remove(instance);
}

void EVENT_AddMarkerObstacle(int32_t markerId, int32_t unitId) {
    NAV_AddMarkerObstacle(markerId, STREAM_GetUnitData(unitId));
}

void EVENT_RemoveMarkerObstacle(int32_t markerId, int32_t unitId) {
    NAV_RemoveMarkerObstacle(markerId, STREAM_GetUnitData(unitId));
}

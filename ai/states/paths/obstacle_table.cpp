#include "ai/states/paths/obstacle_table.h"

#include <cmath>
#include <cstring>

#include "ai/nav/nav_clients.h"
#include "core/math/matrix.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"

namespace {

constexpr uint32_t kQueryPartCount = 317;
constexpr float kOneDegree = 0.017453294f;

NavObstacleTable s_table{};

bool Bit(const uint32_t* set, int32_t i) { return (set[i >> 5] >> (i & 31)) & 1u; }
void SetBit(uint32_t* set, int32_t i) { set[i >> 5] |= 1u << (i & 31); }
void ClearBit(uint32_t* set, int32_t i) { set[i >> 5] &= ~(1u << (i & 31)); }

bool Moved(const Vector& p, const Vector& q, const Vector& r, const Vector& s) {
    return std::fabs(p.x - q.x) > 1.0f || std::fabs(p.y - q.y) > 1.0f || std::fabs(p.z - q.z) > 1.0f ||
           std::fabs(r.x - s.x) > kOneDegree || std::fabs(r.y - s.y) > kOneDegree || std::fabs(r.z - s.z) > kOneDegree;
}

}  // namespace

NavObstacleTable* NAV_GetObstacleTable() { return &s_table; }

void NavObstacleTable::Clear() { std::memset(this, 0, sizeof *this); }

int32_t NavObstacleTable::Find(const Instance* instance) const {
    for (int32_t i = 0; i < kNavObstacleEntries; ++i)
        if (Bit(registered, i) && Bit(valid, i) && entries[i].instance == instance) return i;
    return -1;
}

bool NavObstacleTable::Add(Instance* instance) {
    for (int32_t i = 0; i < kNavObstacleEntries; ++i) {
        if (Bit(registered, i)) continue;
        SetBit(registered, i);
        SetBit(valid, i);
        ClearBit(moving, i);
        entries[i].instance = instance;
        entries[i].unitId = instance->unitId;
        entries[i].lastMotion = AI_Clock;
        NAV_AddInstanceObstacle(instance);
        return true;
    }
    return false;
}

void NavObstacleTable::Remove(Instance* instance) {
    NAV_RemoveInstanceObstacle(instance);
    const int32_t i = Find(instance);
    if (i >= 0) ClearBit(registered, i);
}

void NavObstacleTable::NoteMotion(Instance* instance, bool moved) {
    const int32_t i = Find(instance);
    if (i < 0) return;
    if (moved) {
        SetBit(moving, i);
        entries[i].lastMotion = AI_Clock;
        return;
    }
    if (!Bit(moving, i)) return;
    AiClock due = entries[i].lastMotion;
    due.AddTicks(int32_t(kNavObstacleRestTicks));
    if (!AI_Clock.HasReached(due)) return;
    ClearBit(moving, i);
    NAV_AddInstanceObstacle(instance);
}

bool INSTANCE_HasMoved(const Instance* instance) {
    const ObjectModel* model =
        instance->object ? OBJECT_GetModel(instance->object, instance->model) : nullptr;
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
    if (s_table.Find(instance) >= 0) {
        if (parts <= 0 && suspended)
            s_table.Remove(instance);
        else
            s_table.NoteMotion(instance, INSTANCE_HasMoved(instance));
    } else if (parts > 0 || !suspended) {
        s_table.Add(instance);
    }
}

void NAV_RemoveAgent(Instance* instance) {
    NAV_RemoveInstanceObstacle(instance);
    const int32_t i = s_table.Find(instance);
    if (i >= 0) ClearBit(s_table.registered, i);
}

void EVENT_AddMarkerObstacle(int32_t markerId, int32_t unitId) {
    NAV_AddMarkerObstacle(markerId, STREAM_GetUnitData(unitId));
}

void EVENT_RemoveMarkerObstacle(int32_t markerId, int32_t unitId) {
    NAV_RemoveMarkerObstacle(markerId, STREAM_GetUnitData(unitId));
}

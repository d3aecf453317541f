#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "world/instance/instance.h"

struct StreamUnitData;

// The instances that cut their shape out of the navigation mesh. Each frame
// an instance marked for it is registered, dropped or watched; one that moved
// is carved again only once it has stood still for a while, so a rolling
// object does not cut the mesh every frame.

constexpr int32_t kNavObstacleEntries = 50;
// Ticks an instance must rest before its obstacle is carved again.
constexpr uint32_t kNavObstacleRestTicks = 15;

struct NavObstacleEntry {
    Instance* instance;
    int32_t unitId;
    AiClock lastMotion;
};

struct NavObstacleTable {
    uint32_t registered[2];
    uint32_t valid[2];
    uint32_t moving[2];
    NavObstacleEntry entries[kNavObstacleEntries];
    // Instances already told that the table is full.
    InstanceRef warned[kNavObstacleEntries];
    uint32_t warnedNext;

    void Clear();
    int32_t Find(const Instance* instance) const;
    bool Add(Instance* instance);
    void Remove(Instance* instance);
    void NoteMotion(Instance* instance, bool moved);
    void WarnFull(Instance* instance);
};

NavObstacleTable* NAV_GetObstacleTable();

// Every frame for an instance marked as a navigation agent.
void NAV_UpdateInstanceObstacle(Instance* instance);
// When the instance goes: its obstacle, and its entry.
void NAV_RemoveAgent(Instance* instance);
// Whether the instance moved by more than one unit or turned by more than a
// degree since the last frame.
bool INSTANCE_HasMoved(const Instance* instance);

// Level code's marker obstacles.
void EVENT_AddMarkerObstacle(int32_t markerId, int32_t unitId);
void EVENT_RemoveMarkerObstacle(int32_t markerId, int32_t unitId);

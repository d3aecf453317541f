#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "world/instance/instance.h"

struct CarryJob;
struct Instance;
struct ItemJob;

// The objects an enemy carries: two named by its tuning (+24) and a hidden
// item (+28) it may or may not have. Each is born by a job of queue 7, which
// stays queued until the birth succeeds, and is killed (or dropped) when the
// enemy lets go of it.

// Arms the job: the type, the segment (negative: attach point minus it) and
// the throw speed, and queues it.
void ENEMY_InitCarryJob(CarryJob* job, int32_t objectType, int32_t segment, float throwSpeed);
// Arms the item job from the current tuning's item record when it names a
// type and the job has none; unless forced, only when a draw mod 100 falls
// below the chance times the difficulty's item factor.
void ENEMY_InitItemJob(ItemJob* job, bool forced);
void ENEMY_RunCarryJob(CarryJob* job);
void ENEMY_RunItemJob(ItemJob* job);
// Let go of the object: killed when forced or when the enemy's drop roll
// failed, else offered to the dropped-object table. The job is idle after.
void ENEMY_ReleaseCarriedObject(CarryJob* job, bool forced);
// The item is offered to the table first, always; refused or forced, an
// item pickup is killed and anything else detached and marked dead. The
// job keeps its type, so it is not armed again.
void ENEMY_ReleaseItem(ItemJob* job, bool forced);

// Hide or show the carried object; each answers the old hidden flag.
bool ENEMY_HideCarriedObject(CarryJob* job);
bool ENEMY_ShowCarriedObject(CarryJob* job);

// The objects enemies dropped, at most twenty in the world: a newcomer past
// that evicts (kills) the oldest, unless all were dropped at this very clock.
constexpr int32_t kDroppedObjects = 20;
struct DroppedObjectTable {
    static DroppedObjectTable* Create();
    // Empties the slots whose instance died (its serial changed).
    void Purge();
    bool Add(Instance* instance);
    void Remove(Instance* instance);

    InstanceRef slots[kDroppedObjects];
    AiClock stamps[kDroppedObjects];  // when each slot was filled
};
extern DroppedObjectTable* g_droppedObjects;
void AI_CreateDroppedObjectTable();
void AI_DestroyDroppedObjectTable();
bool AI_AddToObjectTable(Instance* instance);
void AI_RemoveFromObjectTable(Instance* instance);

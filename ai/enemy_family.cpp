#include "ai/enemy_family.h"

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/jobs/ai_scheduler.h"
#include "core/trace/call_record.h"
#include "world/instance/instance.h"

// Contacts, the collision proxy and the proximity set come with the enemy's
// body and awareness; until then these note their calls.

void ENEMY_FamilyCollide(Instance*, GameTracker*) {
    TRACE_NoteCall("ENEMY_FamilyCollide");
}

void ENEMY_FamilyPostMove(Instance*, GameTracker*) {
    TRACE_NoteCall("ENEMY_FamilyPostMove");
}

// Of the placement's choices only the stations are taken yet.
void ENEMY_ApplyIntroBlock(Instance* instance, void* data) {
    TRACE_NoteCall("ENEMY_ApplyIntroBlock");
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !data) return;
    const auto* block = static_cast<const EnemyIntroBlock*>(data);
    if (const StationIntroData* stations = block->stations.Get()) {
        r->stations.LoadFromIntro(stations);
        if (stations->flag < 0) r->flags |= kEnemyNoStations;
        r->stations.SetCurrent(stations->first);
    }
}

void AI_AddToProximitySet(Instance*) {
    TRACE_NoteCall("AI_AddToProximitySet");
}

void AI_RemoveFromProximitySet(Instance*) {
    TRACE_NoteCall("AI_RemoveFromProximitySet");
}

void AI_UpdateProximityEntry(Instance*) {
    TRACE_NoteCall("AI_UpdateProximityEntry");
}

bool AI_GetLauncherTargetLead(const Instance*, Vector*, float*) {
    return false;
}

bool AI_IsSpecialLauncherSerial(uint32_t) {
    return false;
}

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

bool AI_GetLauncherTargetLead(const Instance*, Vector*, float*) {
    return false;
}

bool AI_IsSpecialLauncherSerial(uint32_t) {
    return false;
}

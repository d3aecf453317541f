#include "ai/enemy_family.h"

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

void ENEMY_ApplyIntroBlock(Instance*, void*) {
    TRACE_NoteCall("ENEMY_ApplyIntroBlock");
}

void ENEMY_StartFromIntro(Instance* instance) {
    ENEMY_RemoveSensingJobs(instance);
    instance->flags |= INSTANCE_FLAG_HIDDEN;
    instance->flags2 |= INSTANCE_FLAG2_SUSPENDED;
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) {
        child->flags |= INSTANCE_FLAG_HIDDEN;
        child->flags2 |= INSTANCE_FLAG2_SUSPENDED;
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

#include "ai/enemy_family.h"

#include "core/trace/call_record.h"
#include "world/instance/instance.h"
#include "world/instance/object_classes.h"

// The enemies come with the AI; until then an enemy initialises like any
// instance (so that its removal runs the de-init), answers nothing and
// notes what it is asked.

void ENEMY_FamilyInit(Instance* instance, GameTracker*) {
    INSTANCE_NoteClassInit(instance, "ENEMY_FamilyInit", "ENEMY_FamilyInit deinit");
}

void ENEMY_FamilyProcess(Instance*, GameTracker*) {
    TRACE_NoteCall("ENEMY_FamilyProcess");
}

void ENEMY_FamilyCollide(Instance*, GameTracker*) {
    TRACE_NoteCall("ENEMY_FamilyCollide");
}

uint64_t ENEMY_FamilyQuery(Instance*, uint32_t) {
    return 0;
}

uint64_t ENEMY_FamilyMessage(Instance*, uint32_t, uint32_t) {
    TRACE_NoteCall("ENEMY_FamilyMessage");
    return 0;
}

void ENEMY_FamilyAfterMove(Instance*, GameTracker*) {
    TRACE_NoteCall("ENEMY_FamilyAfterMove");
}

void ENEMY_ApplyIntroBlock(Instance*, void*) {
    TRACE_NoteCall("ENEMY_ApplyIntroBlock");
}

void ENEMY_StartFromIntro(Instance* instance) {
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

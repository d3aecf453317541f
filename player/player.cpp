#include "player/player.h"

#include <algorithm>
#include <vector>

#include "core/trace/call_record.h"
#include "player/player_state_machine.h"
#include "world/instance/object_classes.h"

PlayerData* g_playerData;

// The player character comes with its own subsystem; until then there is no
// player record, and these only note that they ran.

void PLAYER_CreateStateMachine() {
    TRACE_NoteCall("PLAYER_CreateStateMachine");
}

void PLAYER_PreUpdate() {
    TRACE_NoteCall("PLAYER_PreUpdate");
}

void PLAYER_RefreshWeaponMode() {
    TRACE_NoteCall("PLAYER_RefreshWeaponMode");
}

void PLAYER_RefreshEquipment() {
    TRACE_NoteCall("PLAYER_RefreshEquipment");
}

void PLAYER_DrawHud() {
    TRACE_NoteCall("PLAYER_DrawHud");
}

// The player's class: until its Part lands it initialises like any
// instance, so that its removal runs the de-init, and notes its calls.
namespace {

// The player objects' state contexts, each with the two message queues that
// feed the player's state machine; made with the player object, gone with
// it.
std::vector<PlayerStateContext*> s_contexts;

std::vector<PlayerStateContext*>::iterator ContextOf(const Instance* instance) {
    return std::find_if(s_contexts.begin(), s_contexts.end(),
                        [instance](const PlayerStateContext* c) { return c->instance == instance; });
}

}  // namespace

void PLAYER_InitDeinit(Instance* instance, GameTracker*) {
    INSTANCE_NoteClassInit(instance, "PLAYER_InitDeinit", "PLAYER_InitDeinit deinit");
    const auto found = ContextOf(instance);
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        if (found == s_contexts.end()) return;
        PlayerStateContext* context = *found;
        s_contexts.erase(found);
        MSG_DestroyQueue(&context->pending);
        MSG_DestroyQueue(&context->deferred);
        if (instance->classData == context) instance->classData = nullptr;
        delete context;
        return;
    }
    if (found != s_contexts.end()) return;
    PlayerStateContext* context = new PlayerStateContext{};
    context->instance = instance;
    MSG_CreateQueue(&context->pending);
    MSG_CreateQueue(&context->deferred);
    s_contexts.push_back(context);
    instance->classData = context;
}

PlayerStateContext* PLAYER_GetStateContext(const Instance* instance) {
    const auto found = ContextOf(instance);
    return found == s_contexts.end() ? nullptr : *found;
}

void PLAYER_PurgeMessageQueues(const Instance* instance) {
    if (PlayerStateContext* context = PLAYER_GetStateContext(instance)) {
        MSG_QueuePurge(&context->pending, 0);
        MSG_QueuePurge(&context->deferred, 0);
    }
}

void PLAYER_Process(Instance*, GameTracker*) {
    TRACE_NoteCall("PLAYER_Process");
}

void PLAYER_Collide(Instance*, GameTracker*) {
    TRACE_NoteCall("PLAYER_Collide");
}

uint64_t PLAYER_Query(Instance*, uint32_t) {
    return 0;
}

uint64_t PLAYER_Message(Instance*, uint32_t, uint32_t) {
    TRACE_NoteCall("PLAYER_Message");
    return 0;
}

void PLAYER_AfterMove(Instance*, GameTracker*) {
    TRACE_NoteCall("PLAYER_AfterMove");
}

void PLAYER_DoppelgangerInit(Instance* instance, GameTracker* tracker) {
    PLAYER_InitDeinit(instance, tracker);
}

void PLAYER_DoppelgangerProcess(Instance*, GameTracker*) {
    TRACE_NoteCall("PLAYER_DoppelgangerProcess");
}

uint64_t PLAYER_DoppelgangerQuery(Instance*, uint32_t) {
    return 0;
}

uint64_t PLAYER_DoppelgangerMessage(Instance*, uint32_t, uint32_t) {
    TRACE_NoteCall("PLAYER_DoppelgangerMessage");
    return 0;
}

void PLAYER_AddInstanceToTargetLists(void*, Instance*) {
    TRACE_NoteCall("PLAYER_AddInstanceToTargetLists");
}

void PLAYER_ClearContact() {
    TRACE_NoteCall("PLAYER_ClearContact");
}

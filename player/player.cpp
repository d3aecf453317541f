#include "player/player.h"

#include <algorithm>
#include <vector>

#include "core/trace/call_record.h"
#include "player/player_record.h"
#include "player/player_state_machine.h"
#include "ui/hud/hud.h"
#include "world/instance/object_classes.h"

PlayerData* g_playerData;

// The player character comes with its own subsystem; until then these only
// note that they ran.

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

namespace {

// The player objects' state contexts, each with the two message queues that
// feed the player's state machine; made with the player object, gone with
// it. The list lives while it holds any (nothing is left for exit to free).
std::vector<PlayerStateContext*>* s_contexts;

PlayerStateContext* ContextOf(const Instance* instance) {
    if (!s_contexts) return nullptr;
    for (PlayerStateContext* c : *s_contexts)
        if (c->instance == instance) return c;
    return nullptr;
}

}  // namespace

// The player's class: until its Part lands it initialises like any
// instance, so that its removal runs the de-init, and notes its calls; its
// object already holds the state context with the two message queues.
void PLAYER_InitDeinit(Instance* instance, GameTracker*) {
    INSTANCE_NoteClassInit(instance, "PLAYER_InitDeinit", "PLAYER_InitDeinit deinit");
    PlayerStateContext* context = ContextOf(instance);
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        if (!context) return;
        s_contexts->erase(std::find(s_contexts->begin(), s_contexts->end(), context));
        const bool last = s_contexts->empty();
        if (last) {
            delete s_contexts;
            s_contexts = nullptr;
        }
        PLAYER_FreeRecord(instance);
        MSG_DestroyQueue(&context->pending);
        MSG_DestroyQueue(&context->deferred);
        if (instance->classData == context) instance->classData = nullptr;
        delete context;
        // A player going while another is up (the next one born before the
        // last is removed) leaves the display to the one that stays.
        if (last) g_hud.Close();
        return;
    }
    if (context) return;
    context = new PlayerStateContext{};
    context->instance = instance;
    PLAYER_CreateRecord(instance);
    MSG_CreateQueue(&context->pending);
    MSG_CreateQueue(&context->deferred);
    if (!s_contexts) s_contexts = new std::vector<PlayerStateContext*>;
    s_contexts->push_back(context);
    instance->classData = context;
    // The player owns the heads-up display: its overlay is up while she is.
    g_hud.Open();
}

PlayerStateContext* PLAYER_GetStateContext(const Instance* instance) {
    return ContextOf(instance);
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

/*
 * Puts distant instances to sleep, wakes the others, and refreshes the segments derived from
 * animation. The per-frame activation walk takes each active instance through three tests in
 * order: a reason to stay awake, the camera's distance, then the player's distance. Sleep and wake
 * share the asleep and suspended bits plus one saved bit, so a suspension that existed before the
 * sleep survives it. The second walk updates derived segments and does not look at the sleep bits
 * itself.
 */
#include "world/instance/activation.h"

#include "core/trace/call_record.h"
#include "player/player.h"
#include "player/look/look_at.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Bits of the tracker's flag word: sleeping switched off; the free camera
// holding the instances.
constexpr uint32_t kGameFlagNoSleeping = 0x2000000;
constexpr uint32_t kGameFlagFreeCamera = 0x1000;
// The object's first flag word: 0x200 never sleeps, 0x400 runs while paused.
constexpr uint32_t kObjectNeverSleeps = 0x200;
constexpr uint32_t kObjectRunsWhilePausedBit = 0x400;
// Queries that keep an instance awake while they answer non-zero.
constexpr float kSleepMargin = 1000.0f;

// The cheap flag tests come first, so the two queries are sent only to instances that neither flag
// already keeps awake.
bool StaysAwake(Instance* instance) {
    return (instance->flags2 & INSTANCE_FLAG2_KEEP_AWAKE) || (instance->object->flags & kObjectNeverSleeps) ||
           INSTANCE_Query(instance, kQueryBusy) || INSTANCE_Query(instance, kQueryKeepsAwake) || instance->parent ||
           !instance->matrices;
}

// Answers 0 without models or with a model index outside the list, which leaves just the 1000
// margin as the sleep distance.
float BoundingRadius(const Instance* instance) {
    const ObjectData* object = instance->object;
    if (!object->models || instance->model < 0 || instance->model >= object->modelCount) return 0.0f;
    return object->models[instance->model]->boundingRadius;
}

bool ProcessedThisFrame(const Instance* instance) {
    const GameTracker& t = g_gameTracker;
    return (t.playState != PLAYSTATE_PAUSED || (instance->object->flags & kObjectRunsWhilePausedBit)) &&
           !(t.gameFlags & kGameFlagFreeCamera);
}

}  // namespace

void INSTANCE_Sleep(Instance* instance) {
    // The test for an instance already asleep matters: a second pass would find the suspended bit
    // set by the first and save it, and waking would then leave the instance suspended.
    if ((g_gameTracker.gameFlags & kGameFlagNoSleeping) || (instance->flags2 & INSTANCE_FLAG2_ASLEEP)) return;
    instance->flags2 |= INSTANCE_FLAG2_ASLEEP;
    if (instance->flags2 & INSTANCE_FLAG2_SUSPENDED) {
        instance->flags |= INSTANCE_FLAG_SUSPEND_SAVED;
    } else {
        instance->flags &= ~INSTANCE_FLAG_SUSPEND_SAVED;
        instance->flags2 |= INSTANCE_FLAG2_SUSPENDED;
    }
    instance->groundSurface = nullptr;
    instance->groundSurfaceCopy = nullptr;
    instance->groundExtra = nullptr;
    instance->overReflectiveGround = 0;
}

void INSTANCE_Wake(Instance* instance) {
    // The activation walk calls this every frame for near instances. Without this return, an awake
    // instance suspended for another reason would lose its suspension below.
    if (!(instance->flags2 & INSTANCE_FLAG2_ASLEEP)) return;
    instance->flags2 &= ~INSTANCE_FLAG2_ASLEEP;
    // The handler runs with the asleep bit cleared but the suspended bit not yet restored; a
    // change it makes to the suspended bit is overwritten below.
    if (instance->messageHandler) instance->messageHandler(instance, kMsgWoken, 1);
    if (instance->flags & INSTANCE_FLAG_SUSPEND_SAVED) {
        instance->flags &= ~INSTANCE_FLAG_SUSPEND_SAVED;
        instance->flags2 |= INSTANCE_FLAG2_SUSPENDED;
    } else {
        instance->flags2 &= ~INSTANCE_FLAG2_SUSPENDED;
    }
}

void INSTANCE_UpdateActivation() {
    TRACE_NoteCall("INSTANCE_UpdateActivation");
    const Instance* player = g_gameTracker.playerInstance;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (StaysAwake(instance)) {
            INSTANCE_Wake(instance);
            continue;
        }
        const float range =
            float((instance->flags & INSTANCE_FLAG_DRAWN) ? instance->activeRangeSeen : instance->activeRangeUnseen);
        if (instance->cameraDistanceSq <= range * range) {
            INSTANCE_Wake(instance);
            continue;
        }
        // Between the two limits an instance keeps its present state. With a bounding radius of
        // 250 it must be more than 1250 from the player to sleep. Without a player none is put to
        // sleep here.
        if (player && MATH_Distance(instance->position, player->position) > BoundingRadius(instance) + kSleepMargin)
            INSTANCE_Sleep(instance);
    }
}

void INSTANCE_UpdateDerivedSegments() {
    TRACE_NoteCall("INSTANCE_UpdateDerivedSegments");
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (!ProcessedThisFrame(instance) && !(instance->flags & INSTANCE_FLAG_MATRICES_BUILT)) continue;
        if (instance == g_gameTracker.playerInstance && gPlayer)
            for (ReachController* controller : gPlayer->reachControllers)
                if (controller) controller->Update();
        INSTANCE_UpdateSoftParts(instance);
        INSTANCE_UpdateExtraSegments(instance);
    }
}

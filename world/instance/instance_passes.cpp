/*
 * Runs two walks over the active instance list. The first clears each instance's per-frame flag
 * bits, updates its sounds, does its own work through ProcessInstance, then measures its distance
 * to the camera focus and updates its animation sections. The second runs post-move handlers, then
 * refreshes navigation obstacles and proximity boxes from the result. Pause and free-camera state
 * in g_gameTracker decide how much of this happens. Both walks read the next link after an
 * instance's handlers have run, so a handler must leave that link usable.
 */
#include "world/instance/instance_passes.h"

#include "ai/enemy_family.h"
#include "ai/states/paths/obstacle_table.h"
#include "anim/anim_component.h"
#include "anim/spline_sets.h"
#include "audio/effects/instance_sounds.h"
#include "camera/camera.h"
#include "core/general_data.h"
#include "core/loop/frame_profile.h"
#include "core/trace/call_record.h"
#include "objects/flammable.h"
#include "objects/physical_objects.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_fades.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/sound_stream_slots.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Game flags the passes read and write.
constexpr uint32_t kGameFlagSkipInstances = 0x10;
constexpr uint32_t kGameFlagKeepAwake = 0x4;
constexpr uint32_t kGameFlagFreeCamera = 0x1000;
constexpr uint32_t kGameFlagHoldKeepAwake = 0x100000;

// Queries of the process pass.

bool Paused(const GameTracker& t) {
    return t.playState == PLAYSTATE_PAUSED;
}

void UpdateSectionStates(Instance* instance) {
    for (int32_t s = 0; instance->anim && s < instance->anim->count; ++s) instance->anim->sections[s].UpdateState();
}

// The share of the frame an instance's own handlers go to.
FrameShare HandlerShare(const Instance* instance, const GameTracker& t) {
    // The player is tested first, so it counts as the player even if its object carries the enemy
    // family flag.
    if (instance == t.playerInstance) return FRAMESHARE_PLAYER;
    if (instance->object->flags & kObjectEnemyFamily) return FRAMESHARE_AI;
    return FRAMESHARE_INSTANCES;
}

// Squared, which saves a root; a range compared with the result has to be squared too.
float DistanceSq(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// One instance's work of the frame, when it runs at all.
void ProcessInstance(Instance* instance, GameTracker& t) {
    // Saved ahead of the frozen test, so a frozen instance ends up with equal previous and current
    // placements and shows no leftover movement.
    instance->previousPosition = instance->position;
    instance->previousRotation = instance->rotation;
    if (instance->flags2 & INSTANCE_FLAG2_FROZEN) return;
    ObjectData* object = instance->object;
    if ((instance->flags & INSTANCE_FLAG_SPLINE_PLAYING) && !(instance->flags & INSTANCE_FLAG_NO_SPLINE))
        INSTANCE_UpdateSplinePlayback(instance, SPLINE_GetInstanceSplineSet(instance));
    if ((object->flags2 & kObjectFlammable) && instance->flammableState) PHYSOB_UpdateFlammable(instance, &t);
    // This flag stops both the handler and the kill-height test, while sleeping stops only the
    // handler; fades and unit changes go on in either case.
    const bool noProcess = instance->flags & INSTANCE_FLAG_NO_PROCESS;
    if (instance->processHandler && !noProcess && !(instance->flags2 & INSTANCE_FLAG2_ASLEEP))
        instance->processHandler(instance, &t);
    if (instance->flags & INSTANCE_FLAG_FADING) INSTANCE_UpdateFade(instance);
    Instance* player = t.playerInstance;
    if ((object->flags2 & kObjectFollowsPlayer) && player && instance != player && instance->unitId != player->unitId)
        INSTANCE_SetUnit(instance, player->unitId);
    // Has no value until GENERAL_GetKillHeight answers true, so that call must stay ahead of the
    // height comparison. An instance exactly at the height survives.
    float killHeight;
    if (!noProcess && GENERAL_GetKillHeight(&killHeight) && instance->position.z < killHeight && instance != player &&
        !INSTANCE_IsAttachedToPlayer(instance))
        INSTANCE_Kill(instance);
    if (INSTANCE_Query(instance, kQueryKeepsAwake)) t.gameFlags |= kGameFlagKeepAwake;
}

}  // namespace

void INSTANCE_ProcessAll() {
    TRACE_NoteCall("INSTANCE_ProcessAll");
    GameTracker& t = g_gameTracker;
    if (!(t.gameFlags & kGameFlagSkipInstances)) {
        // Cleared once before the walk, then set again by any instance that asks for it. While
        // paused, in free camera or held, the earlier value stays.
        if (!Paused(t) && !(t.gameFlags & (kGameFlagFreeCamera | kGameFlagHoldKeepAwake)))
            t.gameFlags &= ~kGameFlagKeepAwake;
        for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
            // Bits that one instance's handler sets on another further down the list are wiped
            // here in the same pass.
            instance->flags &= ~INSTANCE_FLAG_FRAME_BITS;
            instance->flags2 &= ~INSTANCE_FLAG2_FRAME_BITS;
            INSTANCE_RefreshFrameTimeCopies();
            if (instance->object->soundInfo) {
                const bool extra = (INSTANCE_Query(instance, kQueryInteractionFlags) & 0x20) &&
                                   (INSTANCE_Query(instance, kQueryObjectFlags) & 0x10000);
                SOUND_UpdateInstanceSounds(instance->soundData, instance->position, extra ? 1 : 0, instance);
            }
            // Frame events attach their one-shot sounds to objects with and
            // without sound information alike: the ended ones go here.
            INSTANCE_UpdateAttachedSounds(&instance->attachedSounds, instance);
            // The sound updates above sit outside this test and go on during a pause.
            if ((!Paused(t) || (instance->object->flags & kObjectRunsWhilePaused)) &&
                !(t.gameFlags & kGameFlagFreeCamera)) {
                FrameShareScope share(g_frameProfile ? HandlerShare(instance, t) : FRAMESHARE_INSTANCES);
                ProcessInstance(instance, t);
            }
            // Taken after the instance has moved, but before the free camera follows its target
            // below.
            instance->cameraDistanceSq = DistanceSq(instance->position, g_camera.focus);
            UpdateSectionStates(instance);
        }
    }
    if (t.gameFlags & kGameFlagFreeCamera)
        CAMERA_FollowTarget(&g_camera, t.playerInstance);
    else
        INSTANCE_RefreshFrameTimeCopies();
}

void INSTANCE_PostMoveAll() {
    TRACE_NoteCall("INSTANCE_PostMoveAll");
    GameTracker& t = g_gameTracker;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (Paused(t) && !(instance->object->flags & kObjectRunsWhilePaused)) continue;
        if (t.gameFlags & kGameFlagFreeCamera) continue;
        if (instance->postMoveHandler) {
            // Either off bit silences the handler, and the forced bit overrides both.
            const uint32_t f2 = instance->flags2;
            const bool off = f2 & (INSTANCE_FLAG2_POST_MOVE_OFF | INSTANCE_FLAG2_SUSPENDED);
            if (!off || (f2 & INSTANCE_FLAG2_POST_MOVE_FORCED)) {
                INSTANCE_RefreshFrameTimeCopies();
                FrameShareScope share(g_frameProfile ? HandlerShare(instance, t) : FRAMESHARE_INSTANCES);
                instance->postMoveHandler(instance, &t);
            }
        }
        // Done after the handler, and also for instances that have none.
        if (instance->flags3 & INSTANCE_FLAG3_NAV_AGENT) NAV_UpdateInstanceObstacle(instance);
        if ((instance->object->flags & kObjectEnemyFamily) || instance == t.playerInstance)
            AI_UpdateProximityBox(instance);
    }
    INSTANCE_RefreshFrameTimeCopies();
}

/*
 * Picks how an instance ends from one number, testing the event range first and the enemy flag
 * second, so an enemy never reaches the fade or the direct kill here.
 */
#include "anim/kill_by_kind.h"

#include "audio/effects/instance_sounds.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"

namespace {

constexpr uint32_t kMessageDeathEvent = 0x40017;
constexpr uint32_t kMessageEnemyDeath = 0x40043;
constexpr int32_t kKindEvent = 256;
constexpr int32_t kKindFadeOut = 4;

// Raises the fade by a thirty-second of the frame factor each frame and
// kills the instance once it is invisible.
void FadeOutAndDie(Instance* instance, GameTracker* tracker) {
    // With a timeMult of 1, a fade from 0 reaches 1 after 32 calls.
    instance->fade += tracker->timeMult / 32.0f;
    if (instance->fade >= 1.0f) {
        instance->fade = 1.0f;
        INSTANCE_Kill(instance);
    }
}

}  // namespace

void INSTANCE_KillByKind(Instance* instance, int32_t kind) {
    if (kind >= kKindEvent) {
        // Kind 259 posts the value 3.
        INSTANCE_Post(instance, kMessageDeathEvent, uint32_t(kind - kKindEvent));
    } else if (instance->object->flags2 & kObjectEnemy) {
        INSTANCE_Post(instance, kMessageEnemyDeath, 0);
    } else if (kind == 0) {
        SAVE_SetIntroDead(instance->introId, 0);
    } else {
        SOUND_StopInstanceSounds(instance->soundData);
        // The fade takes over the instance's process handler, so whatever handler it had stops
        // running.
        if (kind == kKindFadeOut)
            instance->processHandler = FadeOutAndDie;
        else
            INSTANCE_Kill(instance);
    }
}

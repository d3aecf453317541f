/*
 * Keeps a fixed table of sounds that level code knows by id. Playing takes a free entry and
 * prepares the sound, and attaching then starts it, with or without an instance to follow. The
 * service pass, run repeatedly, moves sounds with their instances and frees entries that are
 * finished or have lost their unit or instance.
 */
#include "world/eventcode/positional_sound_services.h"

#include "audio/playing_sounds.h"
#include "core/loop/main_loop.h"
#include "world/eventcode/service_arguments.h"
#include "world/instance/instance.h"
#include "world/units/stream_units.h"

namespace {

PositionalSoundHandle s_handles[kPositionalSoundCount];
// Must be odd, because Find insists on bit 16 of an id, the counter's low bit. Steps of 2 keep it
// odd even when it wraps from 65535 to 1.
uint16_t s_counter = kFirstPositionalSoundCounter;

PositionalSoundHandle* Find(int32_t id) {
    const uint32_t word = uint32_t(id);
    const uint32_t index = word & 0xFFFF;
    if (!(word & 0x10000) || index >= uint32_t(kPositionalSoundCount)) return nullptr;
    PositionalSoundHandle& handle = s_handles[index];
    // The whole word is compared, so an old id fails once its entry is reused. Id 0x00030002 means
    // entry 2 under counter 3.
    return handle.id == word ? &handle : nullptr;
}

void Free(PositionalSoundHandle& handle) {
    handle = PositionalSoundHandle{};
}

void StopAndFree(PositionalSoundHandle& handle) {
    SOUND_Stop(handle.sound);
    Free(handle);
}

}  // namespace

PositionalSoundHandle* EVENT_AllocPositionalSound() {
    for (int32_t i = 0; i < kPositionalSoundCount; ++i) {
        PositionalSoundHandle& handle = s_handles[i];
        if (handle.sound || handle.id) continue;
        handle.id = uint32_t(s_counter) << 16 | uint32_t(i);
        s_counter = uint16_t(s_counter + 2);
        return &handle;
    }
    return nullptr;
}

int32_t EVENT_PlayPositionalSound(int32_t soundId, int32_t owner) {
    if (g_mainLoop.soundOff) return 0;
    PositionalSoundHandle* handle = EVENT_AllocPositionalSound();
    if (!handle) return 0;
    handle->owner = owner;
    handle->instance = nullptr;
    handle->sound = SOUND_Prepare(soundId);
    if (!handle->sound) {
        // Without this the entry would stay taken by its id, since the service pass skips entries
        // that have no sound.
        Free(*handle);
        return 0;
    }
    return int32_t(handle->id);
}

void EVENT_AttachPositionalSound(int32_t id, Instance* instance) {
    PositionalSoundHandle* handle = Find(id);
    if (!handle) return;
    // A null instance is accepted and the sound starts unplaced, but an instance that fails the
    // check leaves it unstarted.
    if (instance && !(instance = EVENT_Instance(instance, "EVENT_AttachPositionalSound"))) return;
    handle->instance = instance;
    if (instance) {
        handle->serial = instance->serial;
        SOUND_SetPositionKeepLevels(instance->position, handle->sound);
    }
    SOUND_StartPrepared(handle->sound);
}

void EVENT_StopPositionalSound(int32_t id) {
    if (PositionalSoundHandle* handle = Find(id)) StopAndFree(*handle);
}

bool EVENT_IsPositionalSoundPlaying(int32_t id) {
    const PositionalSoundHandle* handle = Find(id);
    return handle && SOUND_IsPlaying(handle->sound);
}

void EVENT_ServicePositionalSounds() {
    for (PositionalSoundHandle& handle : s_handles) {
        if (!handle.sound) continue;
        if (!SOUND_IsPlaying(handle.sound)) {
            // Already silent, so the entry is cleared without a stop.
            Free(handle);
        } else if (handle.owner != 0 && !STREAM_FindUnit(handle.owner)) {
            StopAndFree(handle);
        } else if (handle.instance) {
            // A changed serial means the address no longer holds the instance that was attached,
            // so the sound stops instead of following another.
            if (handle.instance->serial == handle.serial)
                SOUND_SetPositionKeepLevels(handle.instance->position, handle.sound);
            else
                StopAndFree(handle);
        }
    }
}

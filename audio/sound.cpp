#include "audio/sound.h"

#include "audio/positioned_sounds.h"
#include "audio/sound_driver.h"
#include "core/trace/call_record.h"
#include "platform/pc/force_feedback.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"

namespace {

constexpr uint32_t kLoneSoundEvent = 183;

bool s_paused;
const void* s_soundInfo;
uint16_t s_playSerial;
int32_t s_loneSound;

}  // namespace

// Sounds and their groups come with the audio layer; until then a sound gets
// its handle and is over at once, and the layer's tick drives only the force
// feedback.
int32_t SOUND_Play(int32_t soundId) {
    TRACE_NoteCall("SOUND_Play");
    if (++s_playSerial == 0) s_playSerial = 1;
    return int32_t(uint32_t(s_playSerial) << 16 | uint32_t(soundId & 0xFFFF));
}

bool SOUND_IsPlaying(int32_t handle) {
    return SOUND_IsPlayingAt(handle);
}

void SOUND_Stop(int32_t handle) {
    TRACE_NoteCall("SOUND_Stop");
    SOUND_StopAt(handle);
}

void SOUND_ReplaceLoneSound(int32_t handle) {
    if (s_loneSound) SOUND_Stop(s_loneSound);
    s_loneSound = handle;
    if (Instance* player = g_gameTracker.playerInstance) INSTANCE_Post(player, kLoneSoundEvent, 0);
}

int32_t SOUND_GetLoneSound() {
    return s_loneSound;
}

int32_t SOUND_GetCountdownSoundId() {
    return 0;
}

void SOUND_Init() {
    TRACE_NoteCall("SOUND_Init");
    SNDDRV_SetUpdateCallback(SOUND_Update);
}

void SOUND_Update(float step) {
    PADSHOCK_Update(step / 60.0f);
}

void SOUND_StopAll() {
    TRACE_NoteCall("SOUND_StopAll");
}

void SOUND_PauseAll() {
    TRACE_NoteCall("SOUND_PauseAll");
    s_paused = true;
}

void SOUND_ResumeAll() {
    TRACE_NoteCall("SOUND_ResumeAll");
    s_paused = false;
}

bool SOUND_IsPaused() {
    return s_paused;
}

void SOUND_UpdateQueuedLevelSound() {
    TRACE_NoteCall("SOUND_UpdateQueuedLevelSound");
}

void SOUND_UpdateContactSounds(float) {
    TRACE_NoteCall("SOUND_UpdateContactSounds");
}

void SOUND_RegisterSoundInfo(const void* data, uint32_t) {
    TRACE_NoteCall("SOUND_RegisterSoundInfo");
    s_soundInfo = data;
}

void SOUND_ReleaseSoundInfo() {
    TRACE_NoteCall("SOUND_ReleaseSoundInfo");
    s_soundInfo = nullptr;
}

const void* SOUND_GetSoundInfo() {
    return s_soundInfo;
}

void SOUND_RestoreInstances(int32_t) {
    TRACE_NoteCall("SOUND_RestoreInstances");
}

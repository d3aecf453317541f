#include "audio/sound.h"

#include "audio/sound_driver.h"
#include "core/trace/call_record.h"
#include "platform/pc/force_feedback.h"

namespace {

bool s_paused;
const void* s_soundInfo;

}  // namespace

// Sounds and their groups come with the audio layer; until then nothing
// plays, and the layer's tick drives only the force feedback.
int32_t SOUND_Play(int32_t) {
    return 0;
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

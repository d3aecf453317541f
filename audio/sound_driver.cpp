#include "audio/sound_driver.h"

#include "core/trace/call_record.h"

// The mixer comes with the audio layer; until then the driver only keeps
// the values the game hands it, and there is nothing to update or close.
namespace {
float s_timeScale = 1.0f;
int32_t s_masterVolume = 255;
SoundUpdateCallback s_updateCallback;
}  // namespace

void SNDDRV_Shutdown() {
    TRACE_NoteCall("SNDDRV_Shutdown");
}

void SNDDRV_Update(float timeStep) {
    if (s_updateCallback) s_updateCallback(timeStep);
}

void SNDDRV_SetUpdateCallback(SoundUpdateCallback callback) {
    s_updateCallback = callback;
}

void SNDDRV_PauseAll() {}

void SNDDRV_ResumeAll() {}

void SNDDRV_SetTimeScale(float factor) {
    s_timeScale = factor;
}

float SNDDRV_GetTimeScale() {
    return s_timeScale;
}

void SNDDRV_SetMasterVolume(int32_t volume) {
    s_masterVolume = volume;
}

int32_t SNDDRV_GetMasterVolume() {
    return s_masterVolume;
}

#include "audio/positioned_sounds.h"

#include "core/trace/call_record.h"

namespace {

// Until the sound layer exists a sound "plays" from its start until it is
// stopped; it makes no noise.
constexpr int32_t kSounds = 64;
bool s_playing[kSounds + 1];
int32_t s_next = 1;
PlayedSound s_last;

bool Valid(int32_t handle) {
    return handle > 0 && handle <= kSounds;
}

}  // namespace

int32_t SOUND_PlayAt(int32_t variant, const Vector& position, int32_t soundId, float pitch, int32_t volume,
                     int32_t soundType, float third) {
    TRACE_NoteCall("SOUND_PlayAt");
    s_last = PlayedSound{variant, position, soundId, pitch, volume, soundType, third, 0};
    const int32_t handle = s_next;
    s_next = s_next % kSounds + 1;
    s_playing[handle] = true;
    return handle;
}

void SOUND_SetSetting(int32_t, uint32_t setting) {
    s_last.setting = setting;
}

bool SOUND_IsPlayingAt(int32_t handle) {
    return Valid(handle) && s_playing[handle];
}

void SOUND_MoveTo(const Vector&, int32_t) {
    TRACE_NoteCall("SOUND_MoveTo");
}

void SOUND_StopAt(int32_t handle) {
    if (Valid(handle)) s_playing[handle] = false;
}

const PlayedSound& SOUND_LastPlayed() {
    return s_last;
}

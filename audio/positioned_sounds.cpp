#include "audio/positioned_sounds.h"

#include "core/trace/call_record.h"

namespace {

// Until the sound layer exists a sound "plays" from its start until it is
// stopped; it makes no noise.
constexpr int32_t kSounds = 64;
struct Sound {
    bool playing;
    bool paused;
    Vector position;
};
// Index 0 is never filled, so 0 can mean that no sound was made.
Sound s_sounds[kSounds + 1];
int32_t s_next = 1;
PlayedSound s_last;
bool s_playFails;

bool Valid(int32_t handle) {
    return handle > 0 && handle <= kSounds;
}

int32_t Start(const Vector& position, bool paused) {
    if (s_playFails) return 0;
    const int32_t handle = s_next;
    // Runs 1 to 64 and wraps: 64 % 64 + 1 is 1. The 65th start overwrites slot 1 even if it still
    // plays, and the old handle then names the new sound.
    s_next = s_next % kSounds + 1;
    s_sounds[handle] = Sound{true, paused, position};
    return handle;
}

}  // namespace

int32_t SOUND_PlayAt(int32_t variant, const Vector& position, int32_t soundId, float pitch, int32_t volume,
                     int32_t soundType, float third) {
    TRACE_NoteCall("SOUND_PlayAt");
    s_last = PlayedSound{variant, position, soundId, pitch, volume, soundType, third, 0};
    return Start(position, false);
}

int32_t SOUND_PlayPaused(int32_t soundId) {
    TRACE_NoteCallf("SOUND_PlayPaused %d", soundId);
    return Start(Vector(0.0f, 0.0f, 0.0f), true);
}

void SOUND_Unpause(int32_t handle) {
    TRACE_NoteCallf("SOUND_Unpause %d", handle);
    if (Valid(handle)) s_sounds[handle].paused = false;
}

void SOUND_SetSetting(int32_t, uint32_t setting) {
    // The handle is ignored: the word lands on the latest SOUND_PlayAt request, whose own start
    // had set it to 0.
    s_last.setting = setting;
}

bool SOUND_IsPlayingAt(int32_t handle) {
    return Valid(handle) && s_sounds[handle].playing;
}

void SOUND_MoveTo(const Vector& position, int32_t handle) {
    TRACE_NoteCall("SOUND_MoveTo");
    if (Valid(handle)) s_sounds[handle].position = position;
}

void SOUND_StopAt(int32_t handle) {
    if (Valid(handle)) s_sounds[handle].playing = false;
}

const PlayedSound& SOUND_LastPlayed() {
    return s_last;
}

Vector SOUND_GetPositionAt(int32_t handle) {
    return Valid(handle) ? s_sounds[handle].position : Vector(0.0f, 0.0f, 0.0f);
}

bool SOUND_IsPausedAt(int32_t handle) {
    // Stopping leaves the paused flag set, so playing must be tested too.
    return Valid(handle) && s_sounds[handle].playing && s_sounds[handle].paused;
}

void SOUND_ScriptPlayFailure(bool fails) {
    s_playFails = fails;
}

/*
 * Carries level code's sound requests to the music player, the sound groups and the sound lists of
 * instances. Music names pass through TakeName, and those meant for the level's own music stay in
 * s_musicName, so that EVENT_ResumeLevelMusic can play them again. Group calls only convert units
 * before handing on. Calls on sound data or definitions first have the raw pointer checked by
 * TakeSoundData or TakeDefinitions; a refused pointer ends in a warning and goes no further.
 */
#include "world/eventcode/sound_services.h"

#include <cstring>

#include "audio/effects/instance_sounds.h"
#include "audio/music/music.h"
#include "audio/sound_groups.h"
#include "core/trace/call_record.h"
#include "world/eventcode/service_arguments.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

constexpr int32_t kLevelMusicFade = 60;

// Starts empty, which means no level music. EVENT_SetMusic stores the name as given, "dummy"
// included, while slot 0 of level code stores what Playable made of it.
char s_musicName[kLevelMusicNameSize];

// "dummy" names the empty music.
const char* Playable(const char* name) {
    return strcmp(name, "dummy") == 0 ? "" : name;
}

void PlayLevelMusic() {
    // A stored "dummy" passes this test and plays the empty name with the fades, but a stored
    // empty name makes no call at all. Playable is needed here because EVENT_SetMusic keeps
    // "dummy" unchanged.
    if (s_musicName[0]) MUSIC_Play(0, Playable(s_musicName), kLevelMusicFade, kLevelMusicFade);
}

float Seconds(int32_t frames) {
    // Frames count at 30 per second, so 45 frames become 1.5 seconds.
    return float(frames) * (1.0f / 30.0f);
}

// Level code's music names become file names: one that would leave the
// music folder is refused, a long one cut.
bool TakeName(const char* name, const char* service, char (&out)[kLevelMusicNameSize]) {
    name = EVENT_FileName(name, service);
    // On refusal the output array is left as it was, so the caller must decide what to do with its
    // old content.
    if (!name) return false;
    EVENT_CopyName(out, sizeof out, name, service);
    return true;
}

// The name level code asks to play, or null when refused; what slot 0 plays
// becomes the level music.
const char* TakeLevelCodeMusic(int32_t slot, const char* name, const char* service,
                               char (&music)[kLevelMusicNameSize]) {
    // The result may point into the caller's music array, so it is good only as long as that array
    // lives.
    if (!TakeName(name, service, music)) return nullptr;
    const char* played = Playable(music);
    // The copy fits: played is either empty or the text in music, which has the same size as
    // s_musicName.
    if (slot == 0) strcpy(s_musicName, played);
    return played;
}

// Level code reads sound data from an instance's or a marker's record;
// nothing else is handed on to the sound layer, which follows the data
// without checks.
InstanceSoundData* TakeSoundData(void* soundData, const char* service) {
    if (SOUND_IsInstanceData(soundData)) return static_cast<InstanceSoundData*>(soundData);
    EVENT_Warn("%s was handed %p, which is no instance's sound data; refused", service, soundData);
    return nullptr;
}

// The six list services differ only in the sound layer function they pass as change; it is called
// only with data that passed the check.
void ChangeSoundList(void (*change)(InstanceSoundData*, int32_t), void* soundData, int32_t n, const char* service) {
    if (InstanceSoundData* data = TakeSoundData(soundData, service)) change(data, n);
}

void RampEntry(void (*ramp)(InstanceSoundData*, int32_t, int32_t, int32_t), void* soundData, int32_t row,
               int32_t value, int32_t frames, const char* service) {
    if (InstanceSoundData* data = TakeSoundData(soundData, service)) ramp(data, row, value, frames);
}

// Definitions level code names: an object's (loaded) or those of live sound
// data (a marker's).
const InstanceSoundDefs* TakeDefinitions(const void* defs, const char* service) {
    // Null fails this test and the ones in the loop, so it ends in the warning like an unknown
    // pointer. The loop compares addresses only and reads an entry's data only once its state is
    // loaded.
    if (defs && SOUND_DefinitionsInUse(defs)) return static_cast<const InstanceSoundDefs*>(defs);
    for (const ObjectTrackerEntry& entry : g_objectTracker)
        if (defs && entry.state == OBJSTATE_LOADED && entry.data && entry.data->soundInfo.Get() == defs)
            return entry.data->soundInfo;
    EVENT_Warn("%s was handed %p, which are no loaded sound definitions; refused", service, defs);
    return nullptr;
}

}  // namespace

// The name comes from the level data or a saved game.
int32_t EVENT_SetMusic(const char* name) {
    TRACE_NoteCall("EVENT_SetMusic");
    // A refused name clears the stored one; otherwise the previous level's music would be played
    // now and at the next resume.
    if (!TakeName(name, "EVENT_SetMusic", s_musicName)) s_musicName[0] = 0;
    PlayLevelMusic();
    return 0;
}

const char* EVENT_GetMusicName() {
    return s_musicName;
}

void EVENT_ResumeLevelMusic() {
    PlayLevelMusic();
}

void EVENT_PlayMusic(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn) {
    // Must outlive the music call below, since played can point into it.
    char music[kLevelMusicNameSize];
    if (const char* played = TakeLevelCodeMusic(slot, name, "EVENT_PlayMusic", music))
        MUSIC_Play(slot, played, fadeOut, fadeIn);
}

void EVENT_PlayMusicNoFade(int32_t slot, const char* name, int32_t frames) {
    char music[kLevelMusicNameSize];
    if (const char* played = TakeLevelCodeMusic(slot, name, "EVENT_PlayMusicNoFade", music))
        MUSIC_Select(slot, played, frames);
}

void EVENT_RampSoundGroupVolume(int32_t group, int32_t percent, int32_t frames) {
    // 50 percent over 15 frames becomes a scale of 0.5 reached in 0.5 seconds.
    g_soundGroups.RampScale(group, float(percent) * 0.01f, Seconds(frames));
}

void EVENT_RampSoundGroupPitch(int32_t group, int32_t value, int32_t frames) {
    // Unlike the volume, the value is not divided by 100; only the frames are converted.
    g_soundGroups.RampOffset(group, float(value), Seconds(frames));
}

void EVENT_ShiftSoundGroupVolume(int32_t group, int32_t percent, int32_t frames) {
    // The percent is a difference here: -25 changes the scale by -0.25.
    g_soundGroups.RampScaleBy(group, float(percent) * 0.01f, Seconds(frames));
}

void EVENT_ShiftSoundGroupPitch(int32_t group, int32_t value, int32_t frames) {
    g_soundGroups.RampOffsetBy(group, float(value), Seconds(frames));
}

void EVENT_EnableSoundMarker(void* soundData, int32_t n) {
    // The last argument is the name shown in the warning, which differs from this function's own.
    ChangeSoundList(SOUND_StartInstanceSound, soundData, n, "SOUNDMARKER_Enable");
}

void EVENT_DisableSoundMarker(void* soundData, int32_t n) {
    ChangeSoundList(SOUND_StopInstanceSound, soundData, n, "SOUNDMARKER_Disable");
}

void EVENT_StartInstanceSound(void* soundData, int32_t n) {
    // Goes to the triggered list. SOUND_StartInstanceSound, despite the matching name, serves the
    // loop list through EVENT_EnableSoundMarker.
    ChangeSoundList(SOUND_ArmTriggeredSound, soundData, n, "SOUND_StartInstanceSound");
}

void EVENT_StopInstanceSound(void* soundData, int32_t n) {
    ChangeSoundList(SOUND_StopTriggeredSound, soundData, n, "SOUND_StopInstanceSound");
}

void EVENT_EnableSecondSoundMarker(void* soundData, int32_t n) {
    ChangeSoundList(SOUND_ArmPadshock, soundData, n, "SOUNDMARKER_EnableSecond");
}

void EVENT_DisableSecondSoundMarker(void* soundData, int32_t n) {
    ChangeSoundList(SOUND_StopPadshock, soundData, n, "SOUNDMARKER_DisableSecond");
}

void EVENT_SetInstanceSoundVolume(void* soundData, int32_t row, int32_t volume, int32_t frames) {
    RampEntry(SetInstanceSoundVolume, soundData, row, volume, frames, "SetInstanceSoundVolume");
}

void EVENT_SetInstanceSoundPitch(void* soundData, int32_t row, int32_t pitch, int32_t frames) {
    RampEntry(SetInstanceSoundPitch, soundData, row, pitch, frames, "SetInstanceSoundPitch");
}

void EVENT_SetInstancePadshockVolume(void* soundData, int32_t n, int32_t volume, int32_t frames) {
    RampEntry(SetInstancePadshockVolume, soundData, n, volume, frames, "SetInstancePadshockVolume");
}

void EVENT_SetInstancePadshockPitch(void* soundData, int32_t n, int32_t pitch, int32_t frames) {
    RampEntry(SetInstancePadshockPitch, soundData, n, pitch, frames, "SetInstancePadshockPitch");
}

bool EVENT_AreEntryIdsLoaded(const void* defs, int32_t row) {
    const InstanceSoundDefs* checked = TakeDefinitions(defs, "SOUND_AreEntryIdsLoaded");
    // False also stands for refused definitions, so it does not prove that an id is still missing.
    return checked && SOUND_AreEntryIdsLoaded(checked, row);
}

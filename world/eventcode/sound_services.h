#pragma once
#include <cstdint>

// The level's music, the volume and pitch ramps of sound groups, and the
// sound lists of instances.

// The music name the level asked for last (possibly "dummy", which plays
// the empty name): kept for the saved game and played again after a stream
// that replaced it. Longer names are cut with a warning.
constexpr int32_t kLevelMusicNameSize = 64;

// Level start, end of play and level change: stores the name and plays it
// in music slot 0 with fades of 60 frames when it is not empty. Answers 0.
int32_t EVENT_SetMusic(const char* name);
const char* EVENT_GetMusicName();
// Plays the stored name again the same way when it is not empty.
void EVENT_ResumeLevelMusic();

// Level code's music: "dummy" plays the empty name; what slot 0 plays
// becomes the level music.
void EVENT_PlayMusic(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn);
void EVENT_PlayMusicNoFade(int32_t slot, const char* name, int32_t frames);

// Ramps of a sound group over frames: volume in percent, pitch as given; to
// a value or by a difference.
void EVENT_RampSoundGroupVolume(int32_t group, int32_t percent, int32_t frames);
void EVENT_RampSoundGroupPitch(int32_t group, int32_t value, int32_t frames);
void EVENT_ShiftSoundGroupVolume(int32_t group, int32_t percent, int32_t frames);
void EVENT_ShiftSoundGroupPitch(int32_t group, int32_t value, int32_t frames);

// Entry n of a sound list of sound data armed or stopped: loop sounds (first
// list, slots 333 and 334), triggered sounds (second, 18 and 19) and padshock
// effects (third, 22 and 23). The data must be live sound data of an
// instance or a sound marker.
void EVENT_EnableSoundMarker(void* soundData, int32_t n);
void EVENT_DisableSoundMarker(void* soundData, int32_t n);
void EVENT_StartInstanceSound(void* soundData, int32_t n);
void EVENT_StopInstanceSound(void* soundData, int32_t n);
void EVENT_EnableSecondSoundMarker(void* soundData, int32_t n);
void EVENT_DisableSecondSoundMarker(void* soundData, int32_t n);
// The ramps of a playing entry (rows: list A below 0x10000, list B from
// 0x10000; the padshock twins: list C's n).
void EVENT_SetInstanceSoundVolume(void* soundData, int32_t row, int32_t volume, int32_t frames);
void EVENT_SetInstanceSoundPitch(void* soundData, int32_t row, int32_t pitch, int32_t frames);
void EVENT_SetInstancePadshockVolume(void* soundData, int32_t n, int32_t volume, int32_t frames);
void EVENT_SetInstancePadshockPitch(void* soundData, int32_t n, int32_t pitch, int32_t frames);
// Whether every id of the row's definition is loaded; the definitions must
// be a loaded object's or those of live sound data.
bool EVENT_AreEntryIdsLoaded(const void* defs, int32_t row);

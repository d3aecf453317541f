#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct MultiplexStream;
struct SoundBankEntry;
struct SoundRecord;

// The sounds the game plays: a sound id resolved to a record, a sample on a
// driver channel or a stream, with an envelope, a place relative to the
// listener, a pitch and a volume group; named by a 32-bit handle (a 16-bit
// play serial over the low half of the id asked for, never 0).

constexpr int32_t kPlayingSoundSlots = 64;
constexpr int32_t kNoSoundChannel = 255;

enum EnvelopeState : int32_t {
    ENVELOPE_OFF = 0,
    ENVELOPE_DELAY = 1,
    ENVELOPE_ATTACK = 2,
    ENVELOPE_DECAY = 3,
    ENVELOPE_SUSTAIN_FADE = 4,
    ENVELOPE_RELEASE = 5,
};

struct PlayingSound {
    uint32_t handle;  // 0: the slot is free
    uint32_t soundId;
    uint32_t resolvedId;
    int32_t channel;  // kNoSoundChannel when none
    SoundRecord* record;
    SoundBankEntry* bankEntry;
    MultiplexStream* stream;
    float delay;     // seconds until it starts; negative: held until started
    float autoStop;  // seconds until it is stopped; 0 none
    int32_t recordVolume;
    float pitchFactor;
    int32_t volume;        // the caller's, 0-127
    float pitch;           // the caller's, semitones
    uint32_t reserved[3];  // [0]: the setting word of SOUND_SetSetting
    Vector position;       // {x, y, z, range}; range 0: not positioned
    float defaultRange;    // the range given at play time
    uint8_t variantFlag;
    int32_t envelopeState;
    float releaseStartLevel;
    float level;  // the envelope's output, 0-1
    float sustainLevel;
    float envelopeTime;  // seconds within the stage
    float delayTime, attackTime, sustainFadeTime, decayTime, releaseTime;

    // Volume, pitch factor and envelope times from the record, with their
    // random spreads drawn.
    void InitFromRecord(const SoundRecord* record);
    void UpdateEnvelope();
};

// The core of the play family. Returns the handle, 0 when nothing plays.
struct SoundPlayRequest {
    int32_t soundId;
    int32_t volume;          // -1: default (127)
    const Vector* position;  // {x, y, z, range}, null: 2D; a negative range: the record's
    float pitch;             // semitones
    float delay;             // seconds; negative: held until SOUND_StartPrepared
    int32_t variantKey;      // -1: none
};
int32_t SOUND_PlayEx(const SoundPlayRequest& request);
int32_t SOUND_Play(int32_t soundId);
// Held: sounds only after SOUND_StartPrepared.
int32_t SOUND_Prepare(int32_t soundId);
int32_t SOUND_PlayAt(const Vector& position, int32_t soundId, float pitch, int32_t volume, int32_t range, float delay);
int32_t SOUND_PlayAtNow(const Vector& position, int32_t soundId, float pitch, int32_t volume, int32_t range);
int32_t SOUND_PlayAtPosition(const Vector& position, int32_t soundId);
int32_t SOUND_PlayVariantAt(int32_t variantKey, const Vector& position, int32_t soundId, float pitch, int32_t volume,
                            int32_t range, float delay);

PlayingSound* SOUND_FindInstance(int32_t handle);
bool SOUND_IsPlaying(int32_t handle);
// A sample fades over its release time; a stream or a waiting sound stops.
void SOUND_Stop(int32_t handle);
void SOUND_StopAndRelease(int32_t handle);
void SOUND_StopInstance(PlayingSound* sound);
void SOUND_StartPrepared(int32_t handle);
struct SoundUpdateRequest {
    Vector position;
    int32_t handle;
    float pitch;
    int32_t volume;
    int32_t range;  // negative: the record's
};
// New pitch, volume and place; 0 when the sound is not found or is now out
// of range (it keeps playing).
int32_t SOUND_UpdateInstance(const SoundUpdateRequest& request);
int32_t SOUND_SetPosition(int32_t handle, const Vector& position);
void SOUND_SetPositionKeepLevels(const Vector& position, int32_t handle);
void SOUND_SetAutoStop(int32_t handle, float seconds);
bool SOUND_IsLooped(int32_t handle);
bool SOUND_IsIdLooped(int32_t soundId);
// Every sound: with fade into its release, without stopped at once.
void SOUND_StopAllInstances(int32_t fade);
// A word kept with the sound (in its reserved bytes).
void SOUND_SetSetting(int32_t handle, uint32_t setting);

// The exclusive sound: setting one stops the one before (with its release)
// and tells the player (event 183); its end is told with event 184.
void SOUND_SetExclusiveSound(int32_t handle);
void SOUND_UpdateExclusiveSound();
int32_t SOUND_GetExclusiveSound();

// The per-tick update of every sound (skipped while the driver is paused).
void SOUND_UpdateInstances(float dt);
// The play serial back to 12345 and every slot free.
void SOUND_ResetInstanceSlots();
// The lost callback of the sample channels.
void SOUND_OnChannelLost(int32_t channel);
// Selects any channel for every record (set at start-up, never cleared).
void SOUND_SetAnyChannel(bool any);
bool SOUND_GetAnyChannel();

// Where the ears are: the camera, or a blend toward the listener instance.
Vector SOUND_GetListenerPosition();
// {direction scaled to the attenuation, attenuation} in the camera's view;
// the zero vector for no position or range 0.
Vector SOUND_ToListenerSpace(const Vector* position, float range);
bool SOUND_IsAudible(const Vector* position, float range);

// The slot tables, for tests.
const PlayingSound* SOUND_GetSampleSlot(int32_t index);
const PlayingSound* SOUND_GetStreamSlot(int32_t index);

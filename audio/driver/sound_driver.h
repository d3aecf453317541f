#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct SoundKitSample;

// The lowest layer of the sound: the kit's 64 channels handed out by
// priority, each with a callback that tells its owner when the channel is
// gone (released, ended or taken away); ADPCM samples; a time scale on every
// channel's frequency; pause and resume of everything; the reaping of ended
// channels every tick.
//
// The channel table is shared with the kit's mixing thread (the music voices
// change channels from there), so every call takes the driver lock; lost
// callbacks run under it, on the thread that released the channel. Whoever
// also takes the music lock takes it first.

constexpr int32_t kSoundChannels = 64;
// A negative group asks for any channel; group g for channels 32g to 32g + 31.
constexpr int32_t kSoundChannelGroupSize = 32;
constexpr int32_t kSoundAnyChannel = -1;
// Channels at or above this play through the effects unit when routed there.
constexpr int32_t kSoundEffectsChannels = 32;
constexpr int32_t kSoundEffectsRoute = 128;
// Frequencies the channels accept, in Hz.
constexpr int32_t kSoundLowestFrequency = 500;
constexpr int32_t kSoundHighestFrequency = 1000000;

// A sample built from ADPCM data. Loop points in samples; loopEnd is one past
// the loop's last sample, 0 for none.
struct DriverSample {
    uint32_t pcmBytes;
    uint32_t loopStart;
    uint32_t loopEnd;
    SoundKitSample* kitSample;  // null when there was nothing to build
};

// A float truncated to an integer, kept inside the integer's range (NaN is
// 0): frequencies, levels and volumes come from data and level code.
inline int32_t SNDDRV_Truncate(float value) {
    if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
    return value >= 2147483648.0f ? INT32_MAX : int32_t(value);
}

using SoundLostCallback = void (*)(int32_t channel);
using SoundUpdateCallback = void (*)(float timeStep);

// One record per kit channel.
struct SoundChannel {
    int32_t started;   // the driver started a sample on it
    int32_t detached;  // not driven by the driver's own sample (a stream, a silenced channel)
    int32_t inUse;     // it belongs to an owner
    int32_t paused;    // held at kit frequency 1
    int32_t route;     // 128 or more: through the effects unit (channels 32-63)
    int32_t priority;  // higher survives stealing
    int32_t ignoreTimeScale;
    SoundLostCallback lostCallback;
    int32_t reserved;
    int32_t frequency;  // Hz, before the time scale
    DriverSample* sample;
    int32_t playing;
    float gainLeft, gainRight;  // nominally -1 to 1
};

// The driver lock, recursive; SoundDriverLock holds it for a scope.
void SNDDRV_Lock();
void SNDDRV_Unlock();
class SoundDriverLock {
public:
    SoundDriverLock() { SNDDRV_Lock(); }
    ~SoundDriverLock() { SNDDRV_Unlock(); }
    SoundDriverLock(const SoundDriverLock&) = delete;
    SoundDriverLock& operator=(const SoundDriverLock&) = delete;
};

// Starts the kit (silent output when no output opens), clears the table,
// makes the reverb unit (320) and the channel unit (400). Returns 1.
int32_t SNDDRV_Init();
// Frees the reverb unit, drops the update callback, closes the kit. Safe
// when the driver was never started.
void SNDDRV_Shutdown();
void SNDDRV_SetUpdateCallback(SoundUpdateCallback callback);
// The tick: the update callback with the step (frames of 1/60 s), the
// reaping, then the kit's own advance by step / 60 seconds.
void SNDDRV_Update(float timeStep);
void SNDDRV_ReapChannels();

// A free channel of the group, else the in-use channel of the lowest
// priority not above the request (the highest index among equals), whose
// owner hears of it when it was playing; -1 when there is none.
int32_t SNDDRV_AllocChannel(int32_t group, int32_t priority, SoundLostCallback lostCallback);
void SNDDRV_ReleaseChannel(int32_t channel);
void SNDDRV_StopChannel(int32_t channel);
// Starts the channel's sample; answers whether the kit started it (0 when
// the channel plays already, is free, or has nothing the kit can play).
int32_t SNDDRV_PlayChannel(int32_t channel);
void SNDDRV_SetSample(int32_t channel, DriverSample* sample);
DriverSample* SNDDRV_GetSample(int32_t channel);
void SNDDRV_SetPriority(int32_t channel, int32_t priority);
void SNDDRV_SetRoute(int32_t channel, int32_t route);
void SNDDRV_SetIgnoreTimeScale(int32_t channel, int32_t ignore);
float SNDDRV_GetFrequencyFactor(int32_t channel);
void SNDDRV_SetFrequency(int32_t channel, float hz);
// Gains := left / 32768 and right / 32768, applied.
void SNDDRV_SetLevels(int32_t channel, int32_t left, int32_t right);
// The gains of a listener-space vector {x, y, z, attenuation}, not applied.
void SNDDRV_PanFromPosition(int32_t channel, const Vector& position);
void SNDDRV_ScaleLevels(int32_t channel, const Vector& position, float left, float right);
void SNDDRV_ApplyLevels(int32_t channel);
int32_t SNDDRV_IsChannelPlaying(int32_t channel);
// Bytes: twice the kit's sample position while playing.
uint32_t SNDDRV_GetPlayPosition(int32_t channel);
void SNDDRV_MarkStreamChannel(int32_t channel);
void SNDDRV_SilenceChannel(int32_t channel);
void SNDDRV_PauseAll();
void SNDDRV_ResumeAll();
int32_t SNDDRV_IsPausedAll();
void SNDDRV_SetTimeScale(float scale);
float SNDDRV_GetTimeScale();

// Decodes `length` bytes of ADPCM (whole 36-byte blocks; a trailing part is
// dropped) into a new sample looping from loopStart to loopEnd - 1. Loop
// points the decoded length cannot hold make a one-shot, with a warning.
DriverSample* SNDDRV_CreateSample(const uint8_t* data, uint32_t length, uint32_t loopStart, uint32_t loopEnd);
void SNDDRV_FreeSample(DriverSample* sample);
int32_t SNDDRV_IsSampleLooped(const DriverSample* sample);
// PCM bytes held in samples.
uint32_t SNDDRV_GetSampleBytes();

// A channel's record, for tests; null outside 0 to 63.
const SoundChannel* SNDDRV_GetChannel(int32_t channel);
// The channel unit (400) that the driver starts most channels through.
struct SoundKitUnit* SNDDRV_GetChannelUnit();

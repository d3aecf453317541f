/*
 * Hands the kit's channels to owners and follows each one from allocation through playing to its
 * lost callback. The usual path is SNDDRV_AllocChannel, then a sample, a frequency and levels,
 * then SNDDRV_PlayChannel, which sends the stored values to the kit. SNDDRV_Update reaps the
 * channels whose sound has ended, through the same release as a stop or the theft of a playing
 * channel. The time scale and the pause change what the kit is sent, while the record keeps the
 * unscaled frequency.
 */
#include "audio/driver/sound_driver.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "audio/driver/adpcm.h"
#include "audio/effects/reverb.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "platform/host/sound_kit.h"
#include "platform/pc/fatal_error.h"

namespace {

constexpr int32_t kReverbPriority = 320;
constexpr int32_t kChannelUnitPriority = 400;
constexpr float kLevelScale = 1.0f / 32768.0f;
constexpr float kCentreGain = 0.70710677f;
constexpr float kQuarterTurn = 0.7853982f;
// Nearer than this (in attenuation) a sound drifts to the centre.
constexpr float kCloseAttenuation = 0.02f;

// Recursive because calls nest under it: SNDDRV_StopChannel releases the channel,
// SNDDRV_ReleaseChannel stops it, and a lost callback may call the driver again.
std::recursive_mutex g_driverLock;
SoundChannel g_channels[kSoundChannels];
// Read by the mixer thread's units (the music's advance) as well.
std::atomic<float> g_timeScale{1.0f};
int32_t g_pausedAll;
uint32_t g_sampleBytes;
SoundUpdateCallback g_updateCallback;
SoundKitUnit* g_reverbUnit;
SoundKitUnit* g_channelUnit;
int32_t g_reverbEnabled = 1;

SoundChannel* ChannelOf(int32_t channel) {
    return channel >= 0 && channel < kSoundChannels ? &g_channels[channel] : nullptr;
}

float Factor(const SoundChannel& c) {
    return c.ignoreTimeScale ? 1.0f : g_timeScale.load(std::memory_order_relaxed);
}

// Needs a valid index, as it reads the table unchecked. A paused channel is sent 1, so a frequency
// set during a pause is stored and reaches the kit on resume. 22050 Hz at a time scale of 0.5 is
// sent as 11025.
void SendFrequency(int32_t channel) {
    const SoundChannel& c = g_channels[channel];
    SNDKIT_SetFrequency(channel, c.paused ? 1 : SNDDRV_Truncate(float(c.frequency) * Factor(c)));
}

// Sample, frequency and gains stay as the last owner left them, so a new owner has to set its own
// before starting the channel.
void Take(SoundChannel& c, int32_t priority, SoundLostCallback lostCallback) {
    c.inUse = 1;
    c.priority = priority;
    c.lostCallback = lostCallback;
    c.route = 0;
    c.ignoreTimeScale = 0;
    c.reserved = 0;
}

// The end of a channel's sound: a detached channel only loses the mark, any
// other is stopped in the kit.
void EndSound(int32_t channel) {
    SoundChannel& c = g_channels[channel];
    // With playing at 0, the SNDDRV_StopChannel inside SNDDRV_ReleaseChannel returns at once; left
    // set, stop and release would call each other without end.
    c.playing = 0;
    if (c.detached)
        c.detached = 0;
    else
        SNDKIT_StopChannel(channel);
}

void Warn(const char* text) {
    HOST_DebugOutput(text);
}

}  // namespace

void SNDDRV_Lock() {
    g_driverLock.lock();
}

void SNDDRV_Unlock() {
    g_driverLock.unlock();
}

int32_t SNDDRV_Init() {
    SNDDRV_InitAdpcmTables();
    if (!SNDKIT_Init(kSoundKitRate, kSoundKitChannels)) {
        Warn("Sound: no audio device, sound is off\n");
        SNDKIT_SelectSilentOutput();
        SNDKIT_Init(kSoundKitRate, kSoundKitChannels);
    }
    SNDKIT_SetMasterVolume(255);
    SoundDriverLock lock;
    g_sampleBytes = 0;
    for (SoundChannel& c : g_channels) {
        // Apart from these three fields the record returns to zero, inUse included, so channels
        // held before are free again without their owners' callbacks being run.
        const SoundChannel kept = c;
        c = SoundChannel{};
        c.started = kept.started;
        c.route = kept.route;
        c.lostCallback = kept.lostCallback;
    }
    g_reverb.Init();
    g_reverbUnit = SNDKIT_CreateUnit(&SoftwareReverb::Mix, kReverbPriority, &g_reverb);
    // The index starts at -1 at every start-up, so preset 0 is applied.
    SNDDRV_ResetReverbPreset();
    SNDDRV_SetReverbPreset(1, 0);
    g_channelUnit = SNDKIT_CreateUnit(nullptr, kChannelUnitPriority, nullptr);
    SNDKIT_SetUnitActive(g_channelUnit, true);
    SNDKIT_SetUnitActive(g_reverbUnit, g_reverbEnabled != 0);
    return 1;
}

void SNDDRV_Shutdown() {
    TRACE_NoteCall("SNDDRV_Shutdown");
    // Without the driver lock: freeing a unit waits for a block being
    // mixed, whose callbacks may take it.
    SNDKIT_FreeUnit(g_reverbUnit);
    g_reverbUnit = nullptr;
    g_channelUnit = nullptr;
    g_updateCallback = nullptr;
    SNDKIT_Close();
    SoundDriverLock lock;
    // No lost callback runs here; with playing at 0, a later release has no sound to stop in the
    // closed kit.
    for (SoundChannel& c : g_channels) c.playing = 0;
}

void SNDDRV_SetUpdateCallback(SoundUpdateCallback callback) {
    g_updateCallback = callback;
}

void SNDDRV_Update(float timeStep) {
    if (g_updateCallback) g_updateCallback(timeStep);
    SNDDRV_ReapChannels();
    SNDKIT_Advance(double(timeStep) / 60.0);
}

void SNDDRV_ReapChannels() {
    SoundDriverLock lock;
    for (int32_t ch = 0; ch < kSoundChannels; ++ch) {
        SoundChannel& c = g_channels[ch];
        if (c.playing != 1 || SNDKIT_IsPlaying(ch)) continue;
        // Ended first, so that the release goes straight to the lost callback. A channel marked
        // for a stream is reaped too, once the kit no longer reports it as playing.
        EndSound(ch);
        SNDDRV_ReleaseChannel(ch);
    }
}

int32_t SNDDRV_AllocChannel(int32_t group, int32_t priority, SoundLostCallback lostCallback) {
    SoundDriverLock lock;
    int32_t first = 0, end = kSoundChannels;
    if (group >= 0) {
        first = group * kSoundChannelGroupSize;
        end = first + kSoundChannelGroupSize;
        if (first >= kSoundChannels) return -1;
    }
    int32_t victim = -1;
    int32_t threshold = priority;
    for (int32_t ch = first; ch < end; ++ch) {
        SoundChannel& c = g_channels[ch];
        if (!c.inUse) {
            Take(c, priority, lostCallback);
            return ch;
        }
        // The threshold drops to each victim's priority and equality passes, so the lowest wins
        // and ties go to the later channel: a request of 50 over priorities 40, 60 and 40 takes
        // the third.
        if (c.priority <= threshold) {
            victim = ch;
            threshold = c.priority;
        }
    }
    if (victim < 0) return -1;
    // A playing victim's owner hears of it; one in use but silent passes to
    // the new owner without a word.
    SNDDRV_StopChannel(victim);
    Take(g_channels[victim], priority, lostCallback);
    g_channels[victim].started = 0;
    return victim;
}

// Stop and release call each other, yet the owner hears once: for a playing channel the release
// nested in SNDDRV_StopChannel runs the callback and clears inUse, and the outer call then returns
// at the inUse test.
void SNDDRV_ReleaseChannel(int32_t channel) {
    SoundDriverLock lock;
    SoundChannel* c = ChannelOf(channel);
    if (!c) return;
    SNDDRV_StopChannel(channel);
    if (!c->inUse) return;
    if (!c->lostCallback) PC_FatalError("NULL lostfunc detected\n");
    c->lostCallback(channel);
    c->lostCallback = nullptr;
    c->inUse = 0;
}

void SNDDRV_StopChannel(int32_t channel) {
    SoundDriverLock lock;
    SoundChannel* c = ChannelOf(channel);
    if (!c || !c->playing) return;
    EndSound(channel);
    SNDDRV_ReleaseChannel(channel);
}

int32_t SNDDRV_PlayChannel(int32_t channel) {
    SoundDriverLock lock;
    SoundChannel* c = ChannelOf(channel);
    if (!c || c->playing || !c->inUse) return 0;
    const int32_t f = SNDDRV_Truncate(float(c->frequency) * Factor(*c));
    // The limits apply to the scaled frequency: 800 Hz at a time scale of 0.5 is 400, below 500,
    // so the channel is released and its owner called. A missing sample ends the same way, but a
    // sample without kit data returns 0 and leaves the channel with its owner.
    if (f > kSoundHighestFrequency || f < kSoundLowestFrequency || !c->sample) {
        SNDDRV_ReleaseChannel(channel);
        return 0;
    }
    if (!c->sample->kitSample) return 0;
    // Set whatever the kit answers below; if the kit does not report the channel as playing, the
    // next reaping releases it.
    c->playing = 1;
    c->started = 1;
    SoundKitUnit* unit =
        channel >= kSoundEffectsChannels && c->route >= kSoundEffectsRoute ? SNDKIT_GetEffectsUnit() : g_channelUnit;
    const bool started = SNDKIT_PlaySample(channel, c->sample->kitSample, unit, true);
    // Frequency and levels go to the kit before the pause is lifted, so the start is not heard at
    // old values.
    SNDKIT_SetFrequency(channel, f);
    SNDDRV_ApplyLevels(channel);
    SNDKIT_SetPaused(channel, false);
    c->paused = 0;
    return started ? 1 : 0;
}

void SNDDRV_SetSample(int32_t channel, DriverSample* sample) {
    SoundDriverLock lock;
    if (SoundChannel* c = ChannelOf(channel)) c->sample = sample;
}

DriverSample* SNDDRV_GetSample(int32_t channel) {
    SoundDriverLock lock;
    const SoundChannel* c = ChannelOf(channel);
    return c ? c->sample : nullptr;
}

void SNDDRV_SetPriority(int32_t channel, int32_t priority) {
    SoundDriverLock lock;
    if (SoundChannel* c = ChannelOf(channel)) c->priority = priority;
}

void SNDDRV_SetRoute(int32_t channel, int32_t route) {
    SoundDriverLock lock;
    if (SoundChannel* c = ChannelOf(channel)) c->route = route;
}

void SNDDRV_SetIgnoreTimeScale(int32_t channel, int32_t ignore) {
    SoundDriverLock lock;
    if (SoundChannel* c = ChannelOf(channel)) c->ignoreTimeScale = int8_t(ignore);
}

float SNDDRV_GetFrequencyFactor(int32_t channel) {
    SoundDriverLock lock;
    const SoundChannel* c = ChannelOf(channel);
    return c ? Factor(*c) : 1.0f;
}

void SNDDRV_SetFrequency(int32_t channel, float hz) {
    SoundDriverLock lock;
    SoundChannel* c = ChannelOf(channel);
    if (!c) return;
    c->frequency = SNDDRV_Truncate(hz);
    if (!c->playing) return;
    if (c->frequency < kSoundLowestFrequency || c->frequency > kSoundHighestFrequency) {
        SNDDRV_StopChannel(channel);
        return;
    }
    SendFrequency(channel);
}

void SNDDRV_SetLevels(int32_t channel, int32_t left, int32_t right) {
    SoundDriverLock lock;
    SoundChannel* c = ChannelOf(channel);
    if (!c) return;
    c->gainLeft = float(left) * kLevelScale;
    c->gainRight = float(right) * kLevelScale;
    SNDDRV_ApplyLevels(channel);
}

void SNDDRV_PanFromPosition(int32_t channel, const Vector& position) {
    SoundDriverLock lock;
    SoundChannel* c = ChannelOf(channel);
    if (!c) return;
    const float a = position.w;
    if (a > 1.0f || !(a > 0.0f)) {
        // Beyond the range silent, at the listener (or a 2D sound) centred.
        c->gainLeft = c->gainRight = a > 1.0f ? 0.0f : kCentreGain;
        return;
    }
    float angle = std::atan2(position.x, position.z);
    // The factor reaches 1 at an attenuation of 0.02, so the pan does not jump there; at 0.01 the
    // angle is halved.
    if (a < kCloseAttenuation) angle *= a * 50.0f;
    // Half the angle plus 45 degrees turns the range -90 to 90 into 0 to 90, where cosine and sine
    // keep the total power constant: straight ahead gives 0.707 on both sides, 90 degrees gives 0
    // left and 1 right. Directly behind, one of the two gains comes out negative.
    const float theta = angle * 0.5f + kQuarterTurn;
    c->gainLeft = (1.0f - a) * std::cos(theta);
    c->gainRight = (1.0f - a) * std::sin(theta);
}

void SNDDRV_ScaleLevels(int32_t channel, const Vector& position, float left, float right) {
    SoundDriverLock lock;
    SoundChannel* c = ChannelOf(channel);
    if (!c) return;
    SNDDRV_PanFromPosition(channel, position);
    c->gainLeft *= left;
    c->gainRight *= right;
    SNDDRV_ApplyLevels(channel);
}

void SNDDRV_ApplyLevels(int32_t channel) {
    SoundDriverLock lock;
    const SoundChannel* c = ChannelOf(channel);
    if (!c) return;
    // The sign is dropped here, which makes a source behind the listener as loud as one in front;
    // 0.707 becomes 180.
    SNDKIT_SetLevels(channel, SNDDRV_Truncate(std::fabs(c->gainLeft) * 255.0f),
                     SNDDRV_Truncate(std::fabs(c->gainRight) * 255.0f));
}

int32_t SNDDRV_IsChannelPlaying(int32_t channel) {
    SoundDriverLock lock;
    const SoundChannel* c = ChannelOf(channel);
    return c ? c->playing : 0;
}

uint32_t SNDDRV_GetPlayPosition(int32_t channel) {
    SoundDriverLock lock;
    const SoundChannel* c = ChannelOf(channel);
    return c && c->playing ? 2 * SNDKIT_GetPosition(channel) : 0;
}

void SNDDRV_MarkStreamChannel(int32_t channel) {
    SoundDriverLock lock;
    if (SoundChannel* c = ChannelOf(channel)) {
        // Marked as playing without a driver sample: the reaping watches the kit channel, while
        // detached keeps EndSound from stopping it there.
        c->detached = 1;
        c->playing = 1;
        c->paused = 0;
    }
}

void SNDDRV_SilenceChannel(int32_t channel) {
    SoundDriverLock lock;
    if (SoundChannel* c = ChannelOf(channel)) {
        SNDKIT_SetFrequency(channel, 1);
        SNDKIT_SetVolume(channel, 0);
        // From here on a stop clears this mark and leaves the kit channel running unheard.
        c->detached = 1;
    }
}

// Channels are slowed to 1 and muted rather than stopped, so no owner loses one through a pause.
void SNDDRV_PauseAll() {
    SoundDriverLock lock;
    g_pausedAll = 1;
    for (int32_t ch = 0; ch < kSoundChannels; ++ch) {
        SNDKIT_SetFrequency(ch, 1);
        SNDKIT_SetVolume(ch, 0);
        g_channels[ch].paused = 1;
    }
}

void SNDDRV_ResumeAll() {
    SoundDriverLock lock;
    g_pausedAll = 0;
    for (int32_t ch = 0; ch < kSoundChannels; ++ch) {
        // Must come before SendFrequency, which sends 1 for a paused channel. The volume comes
        // back from the gains, which the pause left untouched.
        g_channels[ch].paused = 0;
        SendFrequency(ch);
        SNDDRV_ApplyLevels(ch);
    }
}

int32_t SNDDRV_IsPausedAll() {
    return g_pausedAll;
}

void SNDDRV_SetTimeScale(float scale) {
    SoundDriverLock lock;
    g_timeScale.store(scale, std::memory_order_relaxed);
    for (int32_t ch = 0; ch < kSoundChannels; ++ch) SendFrequency(ch);
}

float SNDDRV_GetTimeScale() {
    return g_timeScale.load(std::memory_order_relaxed);
}

DriverSample* SNDDRV_CreateSample(const uint8_t* data, uint32_t length, uint32_t loopStart, uint32_t loopEnd) {
    const uint32_t blocks = length / kAdpcmBlockBytes;
    const uint32_t samples = blocks * kAdpcmBlockSamples;
    DriverSample* sample = new DriverSample{samples * 2, loopStart, loopEnd, nullptr};
    g_sampleBytes += sample->pcmBytes;
    const bool looped = loopStart != 0 || loopEnd != 0;
    // This also rejects a start without an end, so from here on loopEnd alone tells whether the
    // sample loops.
    if (looped && (loopEnd > samples || loopStart >= loopEnd)) {
        char text[192];
        snprintf(text, sizeof text,
                 "WARNING: a sound sample of %u samples loops from %u to %u; it plays once instead\n", samples,
                 loopStart, loopEnd);
        Warn(text);
        sample->loopStart = sample->loopEnd = 0;
    }
    if (blocks == 0) return sample;
    sample->kitSample = SNDKIT_AllocSample(samples);
    if (!sample->kitSample) return sample;
    SNDDRV_DecodeAdpcm(data, SNDKIT_GetSampleData(sample->kitSample), int32_t(blocks));
    // The kit's loop end is inclusive: a loop from 0 to 1000 is set as 0 to 999.
    if (sample->loopEnd != 0) SNDKIT_SetLoopPoints(sample->kitSample, sample->loopStart, sample->loopEnd - 1);
    SNDKIT_SetLoopMode(sample->kitSample, sample->loopEnd != 0);
    return sample;
}

void SNDDRV_FreeSample(DriverSample* sample) {
    if (!sample) return;
    SoundDriverLock lock;
    // Several channels may hold the same sample, so the whole table is searched, and playing ones
    // are stopped before the kit's data goes.
    for (int32_t ch = 0; ch < kSoundChannels; ++ch) {
        SoundChannel& c = g_channels[ch];
        if (c.sample != sample) continue;
        if (c.playing) {
            SNDDRV_StopChannel(ch);
            SNDDRV_ReleaseChannel(ch);
        }
        // A channel that was given the sample but never started it must not
        // start it later.
        c.sample = nullptr;
    }
    g_sampleBytes -= sample->pcmBytes;
    SNDKIT_FreeSample(sample->kitSample);
    delete sample;
}

int32_t SNDDRV_IsSampleLooped(const DriverSample* sample) {
    return sample && sample->loopEnd != 0 ? 1 : 0;
}

uint32_t SNDDRV_GetSampleBytes() {
    return g_sampleBytes;
}

const SoundChannel* SNDDRV_GetChannel(int32_t channel) {
    return ChannelOf(channel);
}

SoundKitUnit* SNDDRV_GetChannelUnit() {
    return g_channelUnit;
}

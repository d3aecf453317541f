/*
 * Plays sound records as instances kept in two slot tables. A sample that starts at once goes
 * straight into the sample slot of its driver channel; streams and sounds with a delay first take
 * a stream slot and move over when they have a channel. Because an instance can change slots,
 * callers hold a handle and SOUND_FindInstance looks it up each time. SOUND_UpdateInstances drives
 * the rest: it counts delays down, steps envelopes and sends pitch and levels to the driver or the
 * stream.
 */
#include "audio/playing_sounds.h"

#include <cmath>

#include "audio/driver/sound_driver.h"
#include "audio/sound_banks.h"
#include "audio/sound_environment.h"
#include "audio/sound_groups.h"
#include "audio/sound_ids.h"
#include "audio/sound_info.h"
#include "audio/sound_random.h"
#include "audio/stream/multiplex_stream.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/loop/main_loop.h"
#include "core/resources/section_file.h"
#include "core/trace/call_record.h"
#include "objects/physob_events.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr uint16_t kFirstSerial = 12345;
constexpr float kVolumeScale = 0.00006200012f;  // 1 / 127^2
constexpr int32_t kDefaultVolume = 127;
constexpr float kShortestAttack = 1.0f / 60.0f;
constexpr int32_t kPanCentre = 64;
constexpr int32_t kEnvironmentRoute = 255;
constexpr uint32_t kExclusiveStartEvent = 183;
constexpr uint32_t kExclusiveEndEvent = 184;
constexpr uint32_t kEventValue = 255;
constexpr int32_t kExclusiveKeepVariable = 36;

// The index is the driver channel, which is how SOUND_OnChannelLost finds the instance.
PlayingSound g_sampleSlots[kPlayingSoundSlots];
// The index has no meaning here; FreeStreamSlot hands out the first idle one.
PlayingSound g_streamSlots[kPlayingSoundSlots];
// The upper half of each handle; SOUND_PlayEx steps it by 2 to keep it odd.
uint16_t g_serial = kFirstSerial;
// Handle of the exclusive sound, 0 when there is none.
uint32_t g_exclusive;
bool g_anyChannel;

bool InSampleSlots(const PlayingSound* s) {
    return s >= g_sampleSlots && s < g_sampleSlots + kPlayingSoundSlots;
}

// -1 asks for the default; values from 128 up also become 127.
int32_t CheckedVolume(int32_t volume) {
    return volume == -1 || volume >= 128 ? kDefaultVolume : volume;
}

bool ChannelPlaying(const PlayingSound& s) {
    return s.channel != kNoSoundChannel && SNDDRV_IsChannelPlaying(s.channel);
}

const SoundGroup* GroupOf(const PlayingSound& s) {
    return s.record ? g_soundGroups.Get(s.record->group) : nullptr;
}

// The group's values applied to a neutral value.
SoundGroupValues GroupValues(const PlayingSound& s) {
    SoundGroupValues v{1.0f, 0.0f, 0};
    if (const SoundGroup* group = GroupOf(s)) group->Apply(&v);
    return v;
}

float Range(const SoundRecord* record, int32_t range) {
    return float(range < 0 ? record->defaultRange : range);
}

// The record by the id that was finally played: looked up again, re-pointed
// (and counted) when its data moved; false when it is gone.
bool RebindRecord(PlayingSound& s) {
    SoundRecord* record = SOUND_GetPlayRecord(s.resolvedId);
    if (!record) return false;
    if (record != s.record) {
        s.record = record;
        // The moved record must include this instance, since SOUND_OnChannelLost lowers the count
        // of whichever record it finds.
        ++record->count;
    }
    return true;
}

// Semitones of the instance and its group are added before the conversion, while the record's
// factor and the sample rate multiply. Without a bank entry the result is 0.
float SampleFrequency(const PlayingSound& s) {
    const float rate = s.bankEntry ? float(s.bankEntry->sampleRate) : 0.0f;
    return s.pitchFactor * SOUND_SemitonesToRatio(s.pitch + GroupValues(s).offset) * rate;
}

// Capped at 1, so a stream can be slowed down but not sped up.
float StreamPitch(const PlayingSound& s) {
    const float pitch = s.pitchFactor * SOUND_SemitonesToRatio(s.pitch + GroupValues(s).offset);
    return pitch > 1.0f ? 1.0f : pitch;
}

// Both volumes run to 127, so 127 and 127 give about 1 and 64 and 127 about 0.5, before the
// envelope. The call also moves the envelope on and may leave it at ENVELOPE_OFF, which the next
// update acts on.
float EnvelopeGain(PlayingSound& s) {
    s.UpdateEnvelope();
    return float(s.volume) * float(s.recordVolume) * kVolumeScale * s.level;
}

void ApplySampleLevels(PlayingSound& s) {
    SoundGroupValues v{EnvelopeGain(s), 0.0f, 0};
    if (const SoundGroup* group = GroupOf(s)) group->Apply(&v);
    // The group's scale may lift the gain above 1, so it is capped after the group is applied.
    const float g = v.scale > 1.0f ? 1.0f : v.scale;
    const int32_t p = s.record->pan;
    // The far side falls with the square of the distance from its edge: pan 96 leaves the left at
    // 32 * 32 / 4096 = 0.25 and the right full. At 64 the curve gives exactly 1, so there is no
    // jump at the centre.
    float left = g, right = g;
    if (p > kPanCentre)
        left = g * float((128 - p) * (128 - p)) / 4096.0f;
    else if (p < kPanCentre)
        right = g * float(p * p) / 4096.0f;
    SNDDRV_ScaleLevels(s.channel, SOUND_ToListenerSpace(&s.position, s.position.w), left, right);
}

// The group is not applied here, because CreateStream gave the stream its volume group. The gain
// is passed as a whole number on the 127 scale.
void ApplyStreamLevels(PlayingSound& s) {
    s.stream->SetPositionLevels(s.position, SNDDRV_Truncate(EnvelopeGain(s) * 127.0f), SNDDRV_Truncate(s.position.w));
}

// Clearing the pointer is what makes the slot idle for FreeStreamSlot and SOUND_FindInstance.
void ReleaseStream(PlayingSound& s) {
    if (s.stream) s.stream->Release();
    s.stream = nullptr;
}

int32_t AllocInstanceChannel(SoundRecord* record) {
    // A maximum of 0 means no limit on instances.
    if (record->maxCount != 0 && record->count >= record->maxCount) return -1;
    // Without the any-channel flag environment sounds would keep to one half
    // of the channels; the flag is always set, so that choice is not made.
    const int32_t channel = SNDDRV_AllocChannel(kSoundAnyChannel, record->priority, SOUND_OnChannelLost);
    if (channel < 0) return -1;
    const SoundGroup* group = g_soundGroups.Get(record->group);
    // Written for both cases, since the channel may still carry the setting of its last sound.
    SNDDRV_SetIgnoreTimeScale(channel, group && (group->resolved.flags & SOUNDGROUP_IGNORE_TIME_SCALE) ? 1 : 0);
    return channel;
}

void StartSampleInstance(PlayingSound& s) {
    SoundDriverLock lock;
    SNDDRV_StopChannel(s.channel);
    // Paired with the decrement in SOUND_OnChannelLost.
    ++s.record->count;
    // Route, levels, frequency and sample are all in place before the channel plays, so nothing of
    // its last sound's settings is heard.
    SNDDRV_SetRoute(s.channel, s.record->kind == kSoundKindEnvironment ? kEnvironmentRoute : 0);
    ApplySampleLevels(s);
    SNDDRV_SetFrequency(s.channel, SampleFrequency(s));
    SNDDRV_SetSample(s.channel, s.bankEntry->sample);
    SNDDRV_PlayChannel(s.channel);
}

void StartStreamInstance(PlayingSound& s) {
    s.stream->SetRoute(s.record->kind == kSoundKindEnvironment ? kEnvironmentRoute : 0);
    ApplyStreamLevels(s);
    s.stream->SetPitch(StreamPitch(s));
    s.stream->Start();
}

// A delayed or prepared sound whose time has come.
void StartInstance(PlayingSound& s) {
    // The record may have been unloaded while the sound waited.
    if (!RebindRecord(s)) {
        SOUND_StopInstance(&s);
        return;
    }
    if (!s.bankEntry) {
        if (s.stream) StartStreamInstance(s);
        return;
    }
    // Callers have already set the delay to 0, so returning here or without a channel drops the
    // sound and leaves its slot free.
    if (!SOUND_IsAudible(&s.position, s.position.w)) return;
    const int32_t channel = AllocInstanceChannel(s.record);
    if (channel < 0) return;
    PlayingSound& slot = g_sampleSlots[channel];
    // The whole instance moves with its handle, then the old slot is cleared so that the handle is
    // found in one place. From there on only slot refers to the sound.
    slot = s;
    slot.channel = channel;
    s = PlayingSound{};
    s.channel = kNoSoundChannel;
    StartSampleInstance(slot);
}

// A prepared sound has a delay of -1, so it holds its slot just as a counting one does.
PlayingSound* FreeStreamSlot() {
    for (PlayingSound& s : g_streamSlots)
        if (!s.stream && s.delay == 0.0f) return &s;
    return nullptr;
}

// A stream record's name, when it lies whole in the data of a loaded file.
const char* StreamName(const SoundRecord* record) {
    const char* name = record->name.Get();
    if (!name) return nullptr;
    for (SectionFile* file = SECTION_FirstFile(); file; file = file->next) {
        const uint32_t bytes = SECTION_BytesFrom(name, file);
        if (bytes == 0) continue;
        // The terminator has to lie within the file's own bytes, or reading the name would run
        // past them.
        for (uint32_t k = 0; k < bytes; ++k)
            if (name[k] == 0) return name;
        return nullptr;
    }
    return nullptr;
}

MultiplexStream* CreateStream(SoundRecord* record) {
    const char* name = StreamName(record);
    if (!name) return nullptr;
    MultiplexStream* stream = MultiplexStream::CreateSoundStream(name);
    if (!stream) return nullptr;
    stream->SetVolumeGroup(record->group);
    const SoundGroup* group = g_soundGroups.Get(record->group);
    // For streams the record's pan field selects the play mode. The group's flag gives mode 2 even
    // when pan is 1.
    const bool mode2 = record->pan == 2 || (group && (group->resolved.flags & SOUNDGROUP_STREAM_MODE_2));
    stream->SetPlayMode(mode2 ? 2 : record->pan == 1 ? 1 : 0);
    return stream;
}

// Each sample slot's step of the update.
void UpdateSampleSlot(PlayingSound& s, float dt) {
    if (s.handle == 0) return;
    if (s.stream) {
        if (!RebindRecord(s) || s.envelopeState == ENVELOPE_OFF || !s.stream->IsActive()) {
            // The exclusive sound keeps its stream here, so SOUND_IsPlaying goes on returning true
            // for it.
            if (s.handle != g_exclusive) ReleaseStream(s);
            return;
        }
    } else if (s.channel != kNoSoundChannel && (!RebindRecord(s) || s.envelopeState == ENVELOPE_OFF)) {
        SNDDRV_StopChannel(s.channel);
        // With neither channel nor stream the slot no longer matches its handle in
        // SOUND_FindInstance.
        s.channel = kNoSoundChannel;
        return;
    }
    if (!s.stream && !ChannelPlaying(s)) return;
    if (s.stream) {
        s.stream->SetPitch(StreamPitch(s));
        ApplyStreamLevels(s);
    } else {
        SNDDRV_SetFrequency(s.channel, SampleFrequency(s));
        if (s.channel != kNoSoundChannel) ApplySampleLevels(s);
    }
    // Added after the levels are sent, so this step's time is heard at the next update.
    s.envelopeTime += dt;
    // 0 means no automatic stop. Running out starts the release instead of cutting the sound.
    if (s.autoStop > 0.0f) {
        s.autoStop -= dt;
        if (s.autoStop <= 0.0f) {
            s.autoStop = 0.0f;
            SOUND_StopInstance(&s);
        }
    }
}

void UpdateStreamSlot(PlayingSound& s, float dt) {
    // A prepared sound's -1 fails this test and the next one, so it waits until
    // SOUND_StartPrepared.
    if (s.delay > 0.0f) {
        s.delay -= dt;
        if (s.delay <= 0.0f) {
            s.delay = 0.0f;
            StartInstance(s);
        }
        return;
    }
    if (!s.stream || s.delay != 0.0f || s.stream->IsHeld()) return;
    // Once the stream plays, the instance moves to the sample slot of its first driver channel. A
    // stream that is no longer active gives -1 and is released.
    const int32_t channel = s.stream->IsActive() ? s.stream->GetDriverChannel(0) : -1;
    if (channel >= 0 && channel < kPlayingSoundSlots) {
        g_sampleSlots[channel] = s;
        // The stream looks after its driver channels itself; the slot reaches them only through
        // the stream.
        g_sampleSlots[channel].channel = kNoSoundChannel;
        s = PlayingSound{};
        s.channel = kNoSoundChannel;
    } else {
        ReleaseStream(s);
        s.delay = 0.0f;
    }
}

}  // namespace

void PlayingSound::InitFromRecord(const SoundRecord* r) {
    // A zero first decay entry shows that the curve tables are not built yet.
    if (g_soundCurves.decay[0] == 0.0f) SOUND_BuildCurveTables();
    recordVolume = SOUND_RandomVolume(r->volume, r->volumeSpread);
    pitchFactor = SOUND_SemitonesToRatio(SOUND_RandomPitch(0.0f, r->pitchSpread)) * r->pitchFactor;
    attackTime = g_soundCurves.attack[(r->attack >> 1) & 127];
    // An attack under a 60th of a second is dropped: UpdateEnvelope then passes straight through
    // that phase and does not divide by the zero.
    if (attackTime < kShortestAttack) attackTime = 0.0f;
    // One field holds two values: 0x83 takes decay curve 3 and a sustain level of 8 / 15.
    decayTime = g_soundCurves.decay[r->decay & 15];
    sustainLevel = float(r->decay >> 4) / 15.0f;
    sustainFadeTime = g_soundCurves.sustainFade[r->sustainFade & 127];
    releaseTime = g_soundCurves.release[r->release >> 3];
    // Silence counted in 60ths of a second once the sound has started, apart from the slot's own
    // delay before it starts.
    delayTime = float(r->delay) / 60.0f;
    envelopeTime = 0.0f;
    autoStop = 0.0f;
    variantFlag = 0;
    envelopeState = ENVELOPE_DELAY;
}

// Works out the level from the time spent in the current phase. Time left over from the delay and
// attack carries into the next phase, so a slow update skips nothing: with a delay of 0.1, an
// attack of 0.2 and a time of 0.25, the attack stands at 0.15 and the level is 0.75.
void PlayingSound::UpdateEnvelope() {
    float& t = envelopeTime;
    for (;;) {
        switch (envelopeState) {
            case ENVELOPE_DELAY:
                if (t < delayTime) {
                    level = 0.0f;
                    return;
                }
                t -= delayTime;
                envelopeState = ENVELOPE_ATTACK;
                continue;
            case ENVELOPE_ATTACK:
                if (t < attackTime) {
                    level = t / attackTime;
                    return;
                }
                t -= attackTime;
                envelopeState = ENVELOPE_DECAY;
                continue;
            case ENVELOPE_DECAY:
                // The slope is that of a fall from 1 to 0, so with a sustain level of 0.5 this
                // phase lasts half of decayTime.
                level = 1.0f - t / decayTime;
                if (level > sustainLevel) return;
                level = sustainLevel;
                t = 0.0f;
                // A sustain level of 0 has nothing left to fade, so the sound ends here.
                envelopeState = sustainLevel > 0.0f ? ENVELOPE_SUSTAIN_FADE : ENVELOPE_OFF;
                return;
            case ENVELOPE_SUSTAIN_FADE:
                level = sustainLevel - t / sustainFadeTime;
                break;
            case ENVELOPE_RELEASE:
                // Reaches 0 after releaseTime from any starting level: from 0.6 with a release of
                // 0.5 seconds, the level is 0.3 after 0.25.
                level = releaseStartLevel - releaseStartLevel / releaseTime * t;
                break;
            default:
                level = 0.0f;
                return;
        }
        // A sound released while still silent arrives here with level 0 and ends on its first
        // update.
        if (level <= 0.0f) {
            level = 0.0f;
            envelopeState = ENVELOPE_OFF;
        }
        return;
    }
}

// Returns the new handle, or 0 when nothing was started or queued. The audibility test, the free
// slot and the channel come before the slot is filled, so a failed call leaves no half-made
// instance.
int32_t SOUND_PlayEx(const SoundPlayRequest& request) {
    if (request.volume == 0) return 0;
    const int32_t volume = CheckedVolume(request.volume);
    SoundResolution found;
    if (!SOUND_ResolveSoundId(uint32_t(request.soundId), &found, request.variantKey)) return 0;
    SoundRecord* record = found.record;
    // The fallback is written into the record itself, so later plays of it find the group set.
    if (record->group == 0) {
        const int32_t fallback = SOUND_GetSpecialGroup(SOUNDGROUP_DEFAULT);
        if (fallback > 0) record->group = fallback;
    }
    // Without a position the range stays 0, which SOUND_ToListenerSpace treats as no distance at
    // all.
    Vector position(0.0f, 0.0f, 0.0f, 0.0f);
    float range = 0.0f;
    if (request.position) {
        range = request.position->w < 0.0f ? float(record->defaultRange) : request.position->w;
        position = Vector(request.position->x, request.position->y, request.position->z, range);
    }
    float delay = request.delay;
    // A negative delay marks a prepared sound; adding the random part could turn it into 0 or a
    // running countdown.
    if (delay >= 0.0f) delay += SOUND_RandomNonNegative(record->delayBase, record->delaySpread);

    SoundDriverLock lock;
    PlayingSound* slot;
    MultiplexStream* stream = nullptr;
    if (!found.bankEntry || delay != 0.0f) {
        slot = FreeStreamSlot();
        if (!slot) return 0;
        if (!found.bankEntry) {
            // Streams are tested and created now even when delayed. A delayed sample is tested in
            // StartInstance, when its time has come.
            if (!SOUND_IsAudible(&position, range)) return 0;
            stream = CreateStream(record);
            if (!stream) return 0;
        }
    } else {
        if (!SOUND_IsAudible(&position, range)) return 0;
        const int32_t channel = AllocInstanceChannel(record);
        if (channel < 0) return 0;
        slot = &g_sampleSlots[channel];
        *slot = PlayingSound{};
        slot->channel = channel;
    }
    // Saved before the slot is cleared and put back below.
    const int32_t channel = InSampleSlots(slot) ? slot->channel : kNoSoundChannel;
    *slot = PlayingSound{};
    slot->InitFromRecord(record);
    // Starting odd and stepping by 2, the serial stays odd through its wrap from 65535 to 1, so a
    // handle cannot be 0. From 32768 up the handle is negative as a signed number, so callers must
    // compare with 0 and not test its sign.
    g_serial = uint16_t(g_serial + 2);
    slot->handle = uint32_t(g_serial) << 16 | (uint32_t(request.soundId) & 0xFFFFu);
    slot->soundId = uint32_t(request.soundId);
    slot->resolvedId = found.resolvedId;
    slot->channel = channel;
    slot->record = record;
    slot->bankEntry = found.bankEntry;
    slot->stream = stream;
    slot->pitch = request.pitch;
    slot->volume = volume;
    slot->position = position;
    slot->defaultRange = request.position ? request.position->w : 0.0f;
    slot->variantFlag = found.variantFlag;
    slot->delay = delay;
    if (delay == 0.0f) {
        if (stream)
            StartStreamInstance(*slot);
        else
            StartSampleInstance(*slot);
    }
    return int32_t(slot->handle);
}

int32_t SOUND_Play(int32_t soundId) {
    return SOUND_PlayEx({soundId, -1, nullptr, 0.0f, 0.0f, -1});
}

// The delay of -1 parks the sound in a stream slot until SOUND_StartPrepared is called.
int32_t SOUND_Prepare(int32_t soundId) {
    return SOUND_PlayEx({soundId, -1, nullptr, 0.0f, -1.0f, -1});
}

int32_t SOUND_PlayVariantAt(int32_t variantKey, const Vector& position, int32_t soundId, float pitch, int32_t volume,
                            int32_t range, float delay) {
    // The range takes the place of the position's own w; -1 selects the record's default range.
    const Vector placed(position.x, position.y, position.z, float(range));
    return SOUND_PlayEx({soundId, volume, &placed, pitch, delay, variantKey});
}

int32_t SOUND_PlayAt(const Vector& position, int32_t soundId, float pitch, int32_t volume, int32_t range, float delay) {
    return SOUND_PlayVariantAt(-1, position, soundId, pitch, volume, range, delay);
}

int32_t SOUND_PlayAtNow(const Vector& position, int32_t soundId, float pitch, int32_t volume, int32_t range) {
    return SOUND_PlayAt(position, soundId, pitch, volume, range, 0.0f);
}

int32_t SOUND_PlayAtPosition(const Vector& position, int32_t soundId) {
    return SOUND_PlayAt(position, soundId, 0.0f, -1, -1, 0.0f);
}

PlayingSound* SOUND_FindInstance(int32_t handle) {
    if (handle == 0) return nullptr;
    SoundDriverLock lock;
    // A slot keeps its handle after its sound has ended, so a match also needs a stream or a
    // playing channel.
    for (PlayingSound& s : g_sampleSlots)
        if (s.handle == uint32_t(handle) && (s.stream || ChannelPlaying(s))) return &s;
    for (PlayingSound& s : g_streamSlots)
        if (s.handle == uint32_t(handle) && (s.stream || s.delay != 0.0f)) return &s;
    return nullptr;
}

bool SOUND_IsPlaying(int32_t handle) {
    return SOUND_FindInstance(handle) != nullptr;
}

void SOUND_Stop(int32_t handle) {
    if (PlayingSound* s = SOUND_FindInstance(handle)) SOUND_StopInstance(s);
}

// Cuts a stream off at once. A sample sound has no stream to release and goes through its release
// phase.
void SOUND_StopAndRelease(int32_t handle) {
    SoundDriverLock lock;
    PlayingSound* s = SOUND_FindInstance(handle);
    if (!s) return;
    SOUND_StopInstance(s);
    s->UpdateEnvelope();
    ReleaseStream(*s);
}

// In a sample slot this only starts the release, and UpdateSampleSlot ends the sound when the
// envelope is off. A sound still in a stream slot is dropped at once.
void SOUND_StopInstance(PlayingSound* s) {
    SoundDriverLock lock;
    if (InSampleSlots(s)) {
        if (!s->stream && s->channel == kNoSoundChannel) return;
        s->envelopeState = ENVELOPE_RELEASE;
        // Fading from the current level avoids a jump when the stop comes during the attack or
        // decay. A second stop starts the release again from the level reached by then.
        s->releaseStartLevel = s->level;
        s->envelopeTime = 0.0f;
        s->autoStop = 0.0f;
        return;
    }
    s->delay = 0.0f;
    ReleaseStream(*s);
}

void SOUND_StartPrepared(int32_t handle) {
    SoundDriverLock lock;
    PlayingSound* s = SOUND_FindInstance(handle);
    if (!s || s->delay == 0.0f) return;
    // Cleared first, so that the slot is free if StartInstance gives up. A sound still counting
    // down is started early in the same way.
    s->delay = 0.0f;
    StartInstance(*s);
}

// Pitch reaches the driver or stream at once, while volume and position are heard from the next
// SOUND_UpdateInstances. Returns 1 when the new position is in range.
int32_t SOUND_UpdateInstance(const SoundUpdateRequest& request) {
    SoundDriverLock lock;
    PlayingSound* s = SOUND_FindInstance(request.handle);
    // Its record may have been unloaded since the last update.
    if (!s || !RebindRecord(*s)) return 0;
    s->pitch = request.pitch;
    s->volume = CheckedVolume(request.volume);
    const float range = Range(s->record, request.range);
    s->position = Vector(request.position.x, request.position.y, request.position.z, range);
    if (s->stream)
        s->stream->SetPitch(StreamPitch(*s));
    else if (ChannelPlaying(*s))
        SNDDRV_SetFrequency(s->channel, SampleFrequency(*s));
    return SOUND_IsAudible(&s->position, range) ? 1 : 0;
}

// Also sets the pitch to 0, the volume to 127 and the range to the record's default;
// SOUND_SetPositionKeepLevels leaves these alone.
int32_t SOUND_SetPosition(int32_t handle, const Vector& position) {
    return SOUND_UpdateInstance({position, handle, 0.0f, -1, -1});
}

void SOUND_SetPositionKeepLevels(const Vector& position, int32_t handle) {
    SoundDriverLock lock;
    if (PlayingSound* s = SOUND_FindInstance(handle))
        s->position = Vector(position.x, position.y, position.z, s->position.w);
}

void SOUND_SetAutoStop(int32_t handle, float seconds) {
    SoundDriverLock lock;
    if (PlayingSound* s = SOUND_FindInstance(handle)) s->autoStop = seconds;
}

bool SOUND_IsLooped(int32_t handle) {
    SoundDriverLock lock;
    PlayingSound* s = SOUND_FindInstance(handle);
    if (!s || !RebindRecord(*s)) return false;
    // A stream has no sample to ask, so a record with an instance limit counts as looped.
    if (s->stream || !s->bankEntry) return s->record->maxCount != 0;
    return SNDDRV_IsSampleLooped(s->bankEntry->sample) != 0;
}

bool SOUND_IsIdLooped(int32_t soundId) {
    uint32_t id = uint32_t(soundId);
    // The limit on steps ends a chain of choices that leads back to itself.
    for (int32_t step = 0; step < kSoundChoiceSteps; ++step) {
        if (const SoundRecord* record = SOUND_GetPlayRecord(id)) {
            if (record->type == SOUNDREC_STREAM) return record->maxCount != 0;
            const SoundBankEntry* bank = SOUND_GetBankEntry(record->bank);
            return bank && bank->referenceCount > 0 && SNDDRV_IsSampleLooped(bank->sample);
        }
        const SoundChoiceHead* choice = SOUND_GetChoiceRecord(id);
        if (!choice) return false;
        // A redirect follows its first variant with a weight (any variant
        // of the other choices).
        const SoundWeightedPair* pairs = reinterpret_cast<const SoundWeightedPair*>(choice + 1);
        id = 0;
        for (uint32_t k = 0; k < choice->count && id == 0; ++k)
            if (choice->type != SOUNDREC_WEIGHTED || pairs[k].weight != 0) id = pairs[k].id;
        if (id == 0) return false;
    }
    return false;
}

void SOUND_StopAllInstances(int32_t fade) {
    SoundDriverLock lock;
    for (PlayingSound& s : g_sampleSlots) {
        if (s.handle == 0 || (!s.stream && s.channel == kNoSoundChannel)) continue;
        if (fade) {
            SOUND_StopInstance(&s);
        } else if (s.stream) {
            ReleaseStream(s);
        } else {
            SNDDRV_StopChannel(s.channel);
            s.channel = kNoSoundChannel;
        }
    }
    // Waiting sounds are dropped with or without the fade.
    for (PlayingSound& s : g_streamSlots) {
        s.delay = 0.0f;
        ReleaseStream(s);
    }
}

void SOUND_SetSetting(int32_t handle, uint32_t setting) {
    SoundDriverLock lock;
    if (PlayingSound* s = SOUND_FindInstance(handle)) s->reserved[0] = setting;
}

void SOUND_SetExclusiveSound(int32_t handle) {
    // Stopped before its handle is overwritten below, after which it could not be reached from
    // here.
    if (g_exclusive) SOUND_Stop(int32_t(g_exclusive));
    g_exclusive = uint32_t(handle);
    if (Instance* player = g_gameTracker.playerInstance)
        PHYSOB_TriggerEvent(player, kExclusiveStartEvent, kEventValue, 0, nullptr);
}

void SOUND_UpdateExclusiveSound() {
    TRACE_NoteCall("SOUND_UpdateExclusiveSound");
    if (!g_exclusive) return;
    if (SOUND_IsPlaying(int32_t(g_exclusive))) {
        // Only starts the stop; the end event follows in a later update, when the handle is no
        // longer playing.
        if (GAMEVAR_Get(kExclusiveKeepVariable) == 0.0f) SOUND_Stop(int32_t(g_exclusive));
        return;
    }
    // The handle is kept in the front end, so the end event waits until that state is left.
    if (g_mainLoop.state == MAINSTATE_FRONT_END) return;
    // Cleared so that the end event is sent once.
    g_exclusive = 0;
    if (Instance* player = g_gameTracker.playerInstance)
        PHYSOB_TriggerEvent(player, kExclusiveEndEvent, kEventValue, 0, nullptr);
}

int32_t SOUND_GetExclusiveSound() {
    return int32_t(g_exclusive);
}

// Nothing advances while the driver is paused, so delays and envelopes resume where they stood.
void SOUND_UpdateInstances(float dt) {
    if (SNDDRV_IsPausedAll()) return;
    SoundDriverLock lock;
    // Sample slots go first, so an instance that moves over in the second loop is not stepped
    // twice in one update.
    for (PlayingSound& s : g_sampleSlots) UpdateSampleSlot(s, dt);
    for (PlayingSound& s : g_streamSlots) UpdateStreamSlot(s, dt);
}

// Clears the slots without stopping channels or releasing streams, so those must have ended
// before. The serial starts over as well, and old handles can come up again.
void SOUND_ResetInstanceSlots() {
    SoundDriverLock lock;
    g_serial = kFirstSerial;
    for (PlayingSound& s : g_sampleSlots) {
        s = PlayingSound{};
        s.channel = kNoSoundChannel;
    }
    for (PlayingSound& s : g_streamSlots) {
        s = PlayingSound{};
        s.channel = kNoSoundChannel;
    }
    g_exclusive = 0;
}

void SOUND_OnChannelLost(int32_t channel) {
    if (channel < 0 || channel >= kPlayingSoundSlots) return;
    PlayingSound& s = g_sampleSlots[channel];
    // For a sample sound this ends the instance, because SOUND_FindInstance needs a channel that
    // plays.
    s.channel = kNoSoundChannel;
    // The count was raised on the record that is played; it may have been
    // unloaded since.
    if (s.record && RebindRecord(s) && s.record->count > 0) --s.record->count;
}

void SOUND_SetAnyChannel(bool any) {
    g_anyChannel = any;
}

bool SOUND_GetAnyChannel() {
    return g_anyChannel;
}

Vector SOUND_GetListenerPosition() {
    const Vector camera = g_camera.position;
    const Instance* listener = SOUND_GetListenerInstance();
    if (!listener) return Vector(camera.x, camera.y, camera.z, 0.0f);
    // The blend is a percentage: 25 puts the point a quarter of the way from the camera to the
    // listener instance.
    const float b = SOUND_GetListenerBlend() / 100.0f;
    const Vector& p = listener->position;
    return Vector(camera.x * (1.0f - b) + p.x * b, camera.y * (1.0f - b) + p.y * b, camera.z * (1.0f - b) + p.z * b,
                  0.0f);
}

// Returns the direction to the source in view space, scaled so that its length is distance /
// range, with the same ratio in w. A source 250 away with a range of 1000 gives 0.25; above 1 it
// is out of range. A null position or a range of 0 gives all zeros.
Vector SOUND_ToListenerSpace(const Vector* position, float range) {
    if (!position || range == 0.0f) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector listener = SOUND_GetListenerPosition();
    const float dx = position->x - listener.x, dy = position->y - listener.y, dz = position->z - listener.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    Vector view;
    g_camera.worldToView.MulPoint(&view, Vector(position->x, position->y, position->z, 1.0f));
    const float attenuation = distance / range;
    // The distance is measured from the blended listener but the direction from the camera, so the
    // view vector is brought to length 1 before the ratio is applied.
    const float length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    // A source exactly at the camera has no direction; this avoids dividing by 0.
    const float scale = length > 0.0f ? attenuation / length : 0.0f;
    return Vector(view.x * scale, view.y * scale, view.z * scale, attenuation);
}

// Includes the edge of the range, and sounds without a position, whose ratio is 0.
bool SOUND_IsAudible(const Vector* position, float range) {
    return SOUND_ToListenerSpace(position, range).w <= 1.0f;
}

const PlayingSound* SOUND_GetSampleSlot(int32_t index) {
    return index >= 0 && index < kPlayingSoundSlots ? &g_sampleSlots[index] : nullptr;
}

const PlayingSound* SOUND_GetStreamSlot(int32_t index) {
    return index >= 0 && index < kPlayingSoundSlots ? &g_streamSlots[index] : nullptr;
}

/*
 * Works on the state's own copies of the track records and turns them into left and right gains
 * for the stream's channels. MUSIC_StartStreamTracks fills the copies; meta events then change
 * them, MUSIC_AdvanceStreamTracks moves their ramps and fades, and MUSIC_ApplyStreamLevels writes
 * the result. A record does not hold its channel numbers: they follow from track order, so the
 * walk that sets groups and the walk that sets levels must count channels alike.
 */
#include "audio/music/music_stream_tracks.h"

#include <cstring>

#include "audio/audio_warning.h"
#include "audio/music/music_sequencer.h"
#include "audio/sound_groups.h"
#include "audio/sound_info.h"
#include "audio/stream/multiplex_stream.h"

namespace {

// Ramps closer than this happen at once.
constexpr float kInstantRamp = 0.001f;

int32_t MusicStreamGroup() {
    return SOUND_GetSpecialGroup(SOUNDGROUP_MUSIC_STREAM);
}

// The track a meta event names: the guard for every track number from a
// sequence.
MusicStreamTrackRecord* Track(MusicState* state, uint8_t n) {
    if (n < state->streamTracks.size()) return &state->streamTracks[n];
    AUDIO_Warn("Music: stream track %u is not in the bank; ignored", n);
    return nullptr;
}

// 64 / 127 would give 0.504, so 64 is mapped to the exact centre, where MUSIC_ApplyStreamLevels
// keeps both sides at full gain.
float Pan(uint8_t value) {
    return value == 64 ? 0.5f : float(value) / 127.0f;
}

void Ramp(float* value, float* target, float* rate, float* time, uint32_t* running, float to, float seconds) {
    // Negated so that a NaN time also jumps to the target; it also keeps zero out of the division
    // below.
    if (!(seconds >= kInstantRamp)) {
        *value = to;
        *running = 0;
        return;
    }
    *target = to;
    *time = seconds;
    *rate = (to - *value) / seconds;
    *running = 1;
}

// From 1 to 0 in 2 seconds the rate is -0.5, so a step of 0.5 gives 0.75.
void Step(float* value, float target, float rate, float* time, uint32_t* running, float seconds) {
    if (!*running) return;
    *time -= seconds;
    // Landing on the target itself keeps a long last step or rounding from overshooting.
    if (*time <= 0.0f) {
        *value = target;
        *running = 0;
    } else {
        *value += rate * seconds;
    }
}

}  // namespace

void MUSIC_StartStreamTracks(MusicState* state) {
    const MusicBank* bank = state->bank;
    const MusicBankHeader& h = bank->Header();
    state->streamTracks.resize(h.streamTrackCount);
    for (uint32_t i = 0; i < h.streamTrackCount; ++i) {
        MusicStreamTrackRecord& t = state->streamTracks[i];
        memcpy(&t, bank->At(h.streamTrackOffset + 80 * i, 80), sizeof t);
        // Group 0 counts as no choice and is replaced without a warning.
        if (t.group == 0) {
            t.group = MusicStreamGroup();
        } else if (!g_soundGroups.Get(t.group)) {
            AUDIO_Warn("Music: stream track %u names volume group %d, which does not exist", i, t.group);
            t.group = MusicStreamGroup();
        }
    }
    state->streamMs = 0.0;
    MultiplexStream* stream = state->stream;
    if (!stream) return;
    uint32_t channel = 0;
    // Tracks of 1, 2 and 1 channels get channel 0, channels 1 and 2, and channel 3.
    for (const MusicStreamTrackRecord& t : state->streamTracks)
        for (uint32_t k = 0; k < t.channels; ++k) stream->SetChannelGroup(int32_t(channel++), t.group);
    for (int32_t c = 0; c < kMulMaxChannels; ++c) stream->SetChannelLevels(c, 0.0f, 0.0f);
}

float MUSIC_StreamStep(MusicState* state) {
    const MultiplexStream* stream = state->stream;
    if (!stream || stream->state != MULSTATE_PLAYING || stream->header.sampleRate <= 0) return 0.0f;
    const double ms = double(stream->PositionSamples()) * 1000.0 / double(stream->header.sampleRate);
    const double step = ms - state->streamMs;
    // Stored even when the stream went back, so the next step is measured from the new position.
    state->streamMs = ms;
    return step > 0.0 ? float(step / 1000.0) : 0.0f;
}

void MUSIC_AdvanceStreamTracks(MusicState* state, float seconds) {
    for (MusicStreamTrackRecord& t : state->streamTracks) {
        Step(&t.ramped, t.rampTarget, t.rampRate, &t.rampTime, &t.rampRunning, seconds);
        Step(&t.pan, t.panTarget, t.panRate, &t.panTime, &t.panRunning, seconds);
        if (t.fadeRate > 0.0f) {
            // Taken once per call, whatever the seconds: at the 0.2 of code 104 a full fade is
            // gone in five or six calls.
            t.fade -= t.fadeRate;
            if (!(t.fade > 0.0f)) {
                t.fade = 0.0f;
                t.fadeRate = 0.0f;
            }
        }
    }
}

void MUSIC_ApplyStreamLevels(MusicState* state, float globalFade) {
    MultiplexStream* stream = state->stream;
    if (!stream) return;
    const int32_t musicStream = MusicStreamGroup();
    int32_t channel = 0;
    for (const MusicStreamTrackRecord& t : state->streamTracks) {
        float d = state->volume * t.fade * t.ramped * t.volume;
        if (g_soundGroups.IsWithin(t.group, musicStream)) d *= globalFade;
        if (t.channels == 1) {
            float left = d, right = d;
            // The centre keeps both sides full and a shift only lowers the far side: pan 0.75
            // halves the left and leaves the right at d.
            if (t.pan > 0.5f) left = d * (1.0f - (t.pan - 0.5f) * 2.0f);
            if (t.pan < 0.5f) right = d * (1.0f - (0.5f - t.pan) * 2.0f);
            stream->SetChannelLevels(channel, left, right);
        } else {
            for (uint32_t k = 0; k < t.channels; ++k) stream->SetChannelLevels(channel + int32_t(k), d, d);
        }
        // Counted for silent tracks too, or later tracks would write to the wrong channels.
        channel += int32_t(t.channels);
    }
}

bool MUSIC_StreamTrackMeta(MusicState* state, uint8_t code, const uint8_t* p) {
    if (code < 96 || code > 104) return false;
    MusicStreamTrackRecord* t = Track(state, p[0]);
    // The code belongs here even if its track is missing, so it is reported as handled.
    if (!t) return true;
    // Codes 102 and 103 count in 1/32 beat: 16 is half a beat, or 0.25 seconds at 500 ms per beat.
    const float beats = code >= 102 ? float(p[1]) / 32.0f : float(p[1]);
    switch (code) {
        case 96:
            // A separate factor from the ramped value, so a running ramp carries on.
            t->volume = float(p[1]) / 127.0f;
            break;
        case 97:
            t->pan = p[2] == 64 ? 0.5f : float(p[1]) / 127.0f;
            // A ramp left running would overwrite the new pan at the next step.
            t->panRunning = 0;
            break;
        case 98:
        case 102:
            Ramp(&t->ramped, &t->rampTarget, &t->rampRate, &t->rampTime, &t->rampRunning, float(p[2]) / 127.0f,
                 beats * t->beatMs / 1000.0f);
            break;
        case 99:
        case 103:
            Ramp(&t->pan, &t->panTarget, &t->panRate, &t->panTime, &t->panRunning, Pan(p[2]),
                 beats * t->beatMs / 1000.0f);
            break;
        case 100:
            // Three bytes, high byte first, in microseconds: 07 A1 20 is 500000, so 500 ms.
            t->beatMs = float(uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) / 1000.0f;
            break;
        case 101:
            // A missing sequence gives 0 ms, which makes later ramps of this track happen at once.
            t->beatMs = MUSIC_SequenceTempoMs(state->bank, p[1]);
            break;
        case 104:
            t->fadeRate = 0.2f;
            break;
    }
    return true;
}

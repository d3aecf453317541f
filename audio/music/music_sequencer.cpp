/*
 * Plays sequences of MIDI-like events on the sound driver's channels. A bank is checked and its
 * samples built, then MUSIC_OpenSequence binds a sequence to a state's slot and
 * MUSIC_StartSequence rewinds its tracks. MUSIC_AdvanceState turns seconds into ticks and runs the
 * events that are due; notes among them match preset and instrument zones and start voices.
 * MUSIC_AdvanceVoices moves envelopes, pitch and levels for the voices of all states together.
 * Sequences, tracks and voices come from fixed pools the states share, and MUSIC_InitSequencer
 * must fill the tables before notes are played.
 */
#include "audio/music/music_sequencer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/audio_warning.h"
#include "audio/driver/sound_driver.h"
#include "audio/music/music_stream_tracks.h"
#include "audio/music_variables.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kSequencePool = 10;
constexpr int32_t kTrackPool = 80;
// 120 semitones of 256 steps, less one: the last index splits into entry 119 of s_coarse and entry
// 255 of s_fine.
constexpr int32_t kMaxPitchIndex = 30719;
// Steps of 0.1 dB, where index 1000 is an amplitude of 1. The nine steps above it leave room up to
// a factor of about 1.11.
constexpr int32_t kMaxDecibelIndex = 1009;

float s_coarse[120], s_fine[256], s_sine[513], s_dbToAmp[1010], s_att[128];
MusicSequence s_sequences[kSequencePool];
MusicTrack s_tracks[kTrackPool];
bool s_trackUsed[kTrackPool];
// A voice's index is its driver channel number, so taking a channel also picks the slot, and a
// loss report leads straight to the voice.
MusicVoice s_voices[kMusicVoices];
float s_groupVolume[2] = {1.0f, 1.0f};
// Set while the synthesizer itself takes channels: a lost channel is then
// unlinked at once, else when the voices next advance.
thread_local bool t_inSynth;
// One flag per channel, set by VoiceLost and taken by MUSIC_AdvanceVoices. Being atomic, it can be
// set from another thread, which sees its own t_inSynth as false and so leaves the voice lists
// alone.
std::atomic<bool> s_lost[kMusicVoices];

uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Subtracts instead of adding, so a huge offset or count cannot wrap past the test. Zero bytes at
// the very end still pass.
bool Inside(uint64_t offset, uint64_t bytes, uint64_t size) {
    return offset <= size && bytes <= size - offset;
}

const MusicBank* BankOf(const MusicSequence* s) {
    return s->state->bank;
}

// A float's base-2 logarithm from its bits: linear between powers of two.
float Log2Bits(float x) {
    // For 0.5 the exponent gives -1 and the fraction 0; for 0.75 the result is -0.5, where the
    // true value is about -0.415. The sign bit is ignored, so the argument must be positive.
    uint32_t bits;
    memcpy(&bits, &x, 4);
    return float(int32_t(bits >> 23 & 0xFF) - 127) + float(bits & 0x7FFFFF) / 8388608.0f;
}

// --- Voices -------------------------------------------------------------------------

void Unlink(MusicVoice& v) {
    // Walks the links and not the voices, so removing the head needs no case of its own. A voice
    // already unlinked has a null sequence and passes through unharmed.
    if (v.sequence) {
        MusicVoice** p = &v.sequence->channels[v.midiChannel].voices;
        while (*p && *p != &v) p = &(*p)->next;
        if (*p) *p = v.next;
    }
    v.next = nullptr;
    // Zero flags mark the slot idle; UpdateVoice and StartVoice test them after driver calls to
    // learn whether the voice is still theirs.
    v.flags = 0;
    v.sequence = nullptr;
}

void VoiceLost(int32_t channel) {
    if (channel < 0 || channel >= kMusicVoices) return;
    if (t_inSynth)
        Unlink(s_voices[channel]);
    else
        s_lost[channel] = true;
}

// The voice leaves its list before the channel goes back, so the channel's next user finds no
// trace of it in a sequence.
void StopVoice(MusicVoice& v) {
    const int32_t ch = v.channel;
    Unlink(v);
    if (ch >= 0) SNDDRV_ReleaseChannel(ch);
}

// Levels are dB above a floor of 0, with 100 as full scale. The attack follows the logarithm of a
// linear rise: halfway through it stands 6.02 below the peak, and its first tenth is silent. A
// stage of length 0 is skipped by its own comparison, so nothing divides by zero.
float Envelope(float t, float delay, float attack, float hold, float decayPhase, float peak, float sustain) {
    if (t < delay) return 0.0f;
    t -= delay;
    if (t < attack) {
        const float x = t / attack;
        return x < 0.1f ? 0.0f : 6.0206f * Log2Bits(x) + peak;
    }
    t -= attack;
    if (t < hold) return peak;
    t -= hold;
    if (t < decayPhase) return peak + (sustain - peak) * (t / decayPhase);
    return sustain;
}

// Pitch in 1/256 semitones, where 15360 (60 x 256) plays the sample at its own rate. Key 72 over
// root 60 gives 15360 + 3072 = 18432, an octave up. A bend of 4096 at the default range of 512
// adds 256, one semitone.
int32_t PitchIndex(const MusicVoice& v) {
    const MusicInstrumentZone& z = *v.zone;
    const MusicChannel& c = v.sequence->channels[v.midiChannel];
    // A zone's root key comes from the bank: any 32-bit value, so the
    // difference is taken in floats.
    const int32_t root = z.rootKey > 127 ? int32_t(v.sample->pitch >> 8 & 0xFF) : z.rootKey;
    float index = float(v.sample->pitch & 0xFF) + 15360.0f + float(c.bendRange) * float(c.bend) / 8192.0f +
                  (float(v.key) - float(root)) * 256.0f + float(z.tuning);
    if (z.vibratoDepth > 1.0f && v.time > z.vibratoDelay) {
        // The phase counts 512 steps to a cycle. The depth is in 1/256 semitone, so 128 swings
        // half a semitone each way.
        const float phase = std::fmod((v.time - z.vibratoDelay) * z.vibratoRate * 512.0f, 512.0f);
        index += std::sin(phase * kPi / 256.0f) * z.vibratoDepth;
    }
    index -= v.mod * z.modToPitch / 100.0f;
    // Written as a negation so that a NaN made from bank data also ends at 0 and does not reach
    // the integer conversion.
    if (!(index > 0.0f)) return 0;
    return index > float(kMaxPitchIndex) ? kMaxPitchIndex : int32_t(index);
}

// Moves p around base and scales its swing to the room on the nearer side, so the result stays
// within 0 to 1 when both inputs do. With base 0.75, a p of 1 gives 1.0 and a p of 0 gives 0.5; a
// base of 0.5 returns p unchanged.
float Pan(float p, float base) {
    return base + (p - 0.5f) * (0.5f - std::fabs(base - 0.5f)) * 2.0f;
}

// Moves the envelope first, then pitch, then levels, and tells the driver a frequency or level
// only when it changed. The voice may be gone on return, so a caller that goes on with it must
// look at flag 0x1.
void UpdateVoice(MusicVoice& v, float dt) {
    const MusicInstrumentZone& z = *v.zone;
    v.time += dt;
    if (v.flags & 0x2) {
        // The decay time is that of a full 100 dB fall and is scaled to the real distance: peak
        // 90, sustain 40 and a decay of 2 s give a phase of 1 s.
        const float decayPhase = (v.peak - v.sustain) * 0.01f * v.decay;
        v.level = Envelope(v.time, z.delay, z.attack, v.hold, decayPhase, v.peak, v.sustain);
        v.mod = Envelope(v.time, z.modDelay, z.modAttack, z.modHold, (100.0f - z.modSustain) * 0.01f * z.modDecay,
                         100.0f, z.modSustain);
    } else {
        // f runs from 0 at the release to 1 at its end; a release time of 0 counts as finished at
        // once.
        const float f = v.releaseTime > 0.0f ? (v.time - v.releaseStamp) / v.releaseTime : 1.0f;
        v.level = v.levelAtRelease * (1.0f - f);
        v.mod = v.modAtRelease * (1.0f - f);
        // The priority sinks with the fade, starting from about half of what StartVoice asked for.
        SNDDRV_SetPriority(v.channel, SNDDRV_Truncate((1.0f - f) * 0.5f * z.priority * 256.0f));
        // Below a level of 50 the rest of the fade is dropped. A voice released at 80 over 0.4 s
        // ends after about 0.15 s, when f passes 0.375.
        if (v.level < 50.0f || f >= 1.0f) {
            StopVoice(v);
            return;
        }
    }
    const float frequency = MUSIC_Frequency(PitchIndex(v), v.sample->rate);
    if (frequency != v.frequency) {
        v.frequency = frequency;
        SNDDRV_SetFrequency(v.channel, frequency);
        // A pitch the channel cannot play stops it, and the voice leaves
        // its sequence on the spot.
        if (!(v.flags & 0x1)) return;
    }
    const MusicSequence& s = *v.sequence;
    const MusicChannel& c = s.channels[v.midiChannel];
    // Controller 7 uses the same curve as velocity and takes dB off the level: 64 costs about 11.9
    // dB, 127 nothing.
    const float d = v.level - MUSIC_VelocityAttenuation(c.controllers[7]);
    int32_t left = 0, right = 0;
    if (d >= 2.0f) {
        float p = z.pan;
        p = Pan(p, float(c.controllers[10]) / 127.0f);
        p = Pan(p, s.panB);
        p = Pan(p, s.pan);
        p = std::clamp(p, 0.0f, 1.0f);
        const int32_t q = std::clamp(SNDDRV_Truncate(p * 128.0f), 0, 128);  // a NaN pan from data is 0
        // Clamped as a float: a level from a damaged bank can be far past
        // what an integer holds.
        const int32_t db = int32_t(std::min(d * 10.0f, float(kMaxDecibelIndex)));
        // A level of 100 is index 1000, an amplitude of 1 before the factor of 32768. The group,
        // state and sequence volumes are linear factors on top.
        const float amplitude =
            s_groupVolume[c.volumeKind & 1] * s_dbToAmp[db] * 32768.0f * s.state->volume * s.volume * s.volumeB;
        left = SNDDRV_Truncate(amplitude * s_sine[256 - q * 2]);
        right = SNDDRV_Truncate(amplitude * s_sine[q * 2]);
    }
    if (left != v.left || right != v.right) {
        v.left = left;
        v.right = right;
        SNDDRV_SetLevels(v.channel, left, right);
    }
}

// Claims a channel, fills and links its voice, then gives the driver sample, pitch and levels
// before playing. It gives up quietly when the sample is not built, the note is too faint or no
// channel is to be had. The caller must have set t_inSynth, so that a loss reported during these
// calls unlinks at once.
void StartVoice(MusicSequence* s, int32_t midiChannel, int32_t key, int32_t velocity, const MusicInstrumentZone& z) {
    const MusicBank* bank = BankOf(s);
    const MusicSampleRecord* sample = bank->Sample(z.sample);
    if (!sample || z.sample >= bank->built.size() || !bank->built[z.sample]) return;
    const float attenuation = z.attenuation * 0.375f + MUSIC_VelocityAttenuation(velocity);
    const float peak = 100.0f - attenuation;
    // Without zone attenuation, velocity 4 is about 60.1 dB down and starts nothing, while
    // velocity 5, about 56.2 dB down, sounds.
    if (peak < 40.0f) return;
    const int32_t ch =
        SNDDRV_AllocChannel(z.route < 50 ? kSoundAnyChannel : 0, SNDDRV_Truncate(z.priority * 255.0f), VoiceLost);
    if (ch < 0 || ch >= kMusicVoices) return;
    MusicVoice& v = s_voices[ch];
    // The channel's last voice may still be linked, its loss not yet seen
    // by an advance: it leaves its list before the slot is used again.
    Unlink(v);
    // A loss noted for the channel's former voice must not unlink the new one at the next advance.
    s_lost[ch] = false;
    v = MusicVoice{};
    v.channel = ch;
    v.sequence = s;
    v.midiChannel = midiChannel;
    // Zone and sample point into the bank's data, so the bank must outlive the voice.
    v.zone = &z;
    v.sample = sample;
    v.key = key;
    v.velocity = velocity;
    v.flags = 0x1 | 0x2;
    v.attenuation = attenuation;
    v.peak = peak;
    // Sustain drops by the same attenuation as the peak, so velocity does not change the distance
    // the decay covers until sustain reaches 0.
    v.sustain = z.sustain - attenuation;
    if (v.sustain < 0.1f) v.sustain = 0.0f;
    // A key scale of 100 doubles the time an octave below key 60 (key 48) and halves it an octave
    // above (key 72).
    const float n = float(60 - key) / 1200.0f;
    v.hold = z.holdKeyScale ? std::exp2(float(z.holdKeyScale) * n) * z.hold : z.hold;
    v.decay = z.decayKeyScale ? std::exp2(float(z.decayKeyScale) * n) * z.decay : z.decay;
    // A silent start computes 0 for both sides; -1 differs from that, so the driver still gets its
    // first levels.
    v.left = v.right = -1;
    v.next = s->channels[midiChannel].voices;
    s->channels[midiChannel].voices = &v;
    SNDDRV_SetSample(ch, bank->built[z.sample]);
    v.frequency = MUSIC_Frequency(PitchIndex(v), sample->rate);
    SNDDRV_SetFrequency(ch, v.frequency);
    SNDDRV_SetRoute(ch, SNDDRV_Truncate(float(z.route) * 2.555f));
    UpdateVoice(v, 0.0f);
    // The zero-length update above sets the first levels, but it can also end the voice, and then
    // the channel is no longer ours to play.
    if (v.flags & 0x1) SNDDRV_PlayChannel(ch);
}

// The voice stays in its list, so callers can release while walking it. The time is scaled by the
// current level: level 80 with a zone release of 0.5 s takes 0.4 s, and a note released at level 0
// ends on the next advance.
void ReleaseVoice(MusicVoice& v) {
    v.flags &= ~0x2u;
    v.levelAtRelease = v.level;
    v.modAtRelease = v.mod;
    v.releaseStamp = v.time;
    v.releaseTime = v.level * 0.01f * v.zone->release;
}

void ReleaseNotes(MusicSequence* s) {
    for (MusicChannel& c : s->channels)
        for (MusicVoice* v = c.voices; v; v = v->next)
            if (v->flags & 0x2) ReleaseVoice(*v);
}

void StopAllVoicesOf(MusicSequence* s) {
    // StopVoice unlinks the head and clears its next pointer, so the loop takes the head again
    // each time and does not follow the links.
    for (MusicChannel& c : s->channels)
        while (c.voices) StopVoice(*c.voices);
}

// --- Sequences ------------------------------------------------------------------------

void ResetChannel(MusicChannel& c, const MusicBank* bank, int32_t kind) {
    const uint8_t* set = nullptr;
    if (bank->Header().controllerOffset) set = bank->At(bank->Header().controllerOffset, 128);
    // Without a table in the bank the entries start at 128, which controller events cannot write,
    // as their values are masked to 0 to 127. Controller therefore ignores number 6 until the
    // sequence has set both 100 and 101 to 0.
    for (int32_t i = 0; i < 128; ++i) c.controllers[i] = set ? set[i] : 128;
    if (!set) {
        c.controllers[0] = 0;
        c.controllers[7] = 127;
        c.controllers[10] = 64;
    }
    c.program = c.bank = c.pressure = 0;
    c.bend = 0;
    // Two semitones in 1/256 steps.
    c.bendRange = 512;
    c.transpose = 0;
    c.flags = 0;
    // Forgets the list without stopping it, so the channel's voices must have been stopped before.
    c.voices = nullptr;
    c.volumeKind = kind;
}

void FreeTracks(MusicSequence* s) {
    // Tracks are entries of s_tracks, so the pointer difference is the index of the used flag.
    for (int32_t t = 0; t < s->trackCount; ++t) s_trackUsed[s->tracks[t] - s_tracks] = false;
    s->trackCount = 0;
}

// A variable-length number; false at the track's end.
bool ReadVar(const MusicBank* bank, MusicTrack& t, uint32_t* out) {
    // Seven bits per byte, high part first, the top bit meaning that more follow: 0x81 0x48 is 1 x
    // 128 + 72 = 200. A fourth byte ends the number whatever its top bit says, so the result stays
    // below 2^28.
    uint32_t v = 0;
    for (int32_t i = 0; i < 4; ++i) {
        if (t.pos >= t.end) return false;
        const uint8_t b = bank->data[t.pos++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *out = v;
            return true;
        }
    }
    *out = v;
    return true;
}

void EndTrack(MusicTrack& t, const char* why) {
    if (why) AUDIO_Warn("Music track: %s; the track ends", why);
    t.flags &= ~uint32_t(MUSICTRACK_RUNNING);
}

void ReadDelta(const MusicBank* bank, MusicTrack& t) {
    // The delta is added to the last event's due tick and not to the clock, so a late advance
    // causes no drift. Running out of bytes ends the track quietly.
    uint32_t delta;
    if (!ReadVar(bank, t, &delta)) {
        EndTrack(t, t.pos >= t.end ? nullptr : "a cut delta time");
        return;
    }
    t.nextTime += delta;
}

bool Jump(MusicSequence* s, MusicTrack& t, uint32_t relative) {
    // The sum is made in 64 bits so it cannot wrap. The limit is the sequence's end, so a target
    // may lie among another track's bytes.
    const uint64_t at = uint64_t(s->base) + relative;
    if (at >= s->end) {
        AUDIO_Warn("Music: a jump past its sequence is ignored");
        return false;
    }
    t.pos = uint32_t(at);
    t.flags |= MUSICTRACK_MOVED;
    return true;
}

void JumpToLabel(MusicSequence* s, MusicTrack& t, uint32_t label) {
    const MusicBankHeader& h = BankOf(s)->Header();
    if (label >= h.labelCount) {
        AUDIO_Warn("Music: label %u is outside the table; ignored", label);
        return;
    }
    const uint8_t* p = BankOf(s)->At(h.labelOffset + 4 * label, 4);
    if (p) Jump(s, t, Word(p));
}

MusicSequence* Selected(MusicSequence* s) {
    // Null when the selected slot is out of range or empty, so the handlers test the result before
    // using it.
    const int32_t slot = s->state->selectedSlot;
    return slot >= 0 && slot < kMusicSequenceSlots ? s->state->sequences[slot] : nullptr;
}

MusicChannel* SelectedChannel(MusicSequence* s) {
    MusicSequence* sel = Selected(s);
    const int32_t c = s->state->selectedChannel;
    return sel && c >= 0 && c < kMusicChannels ? &sel->channels[c] : nullptr;
}

void SetTempo(MusicSequence* s, float ms) {
    // AdvanceSequence divides by tempoMs, so zero, negative, infinite and NaN values are kept out
    // here.
    if (ms > 0.0f && std::isfinite(ms))
        s->tempoMs = ms;
    else
        AUDIO_Warn("Music: a tempo of 0 ms is ignored");
}

float TempoOfId(MusicSequence* s, uint32_t id) {
    return MUSIC_SequenceTempoMs(BankOf(s), id);
}

void MuteChannels(MusicSequence* s, uint32_t mask, bool mute) {
    // A deferred channel gets just a pending bit, applied by code 77. Muting also releases held
    // notes; unmuting brings none back and merely lets MUSIC_NoteOn start new ones.
    for (int32_t c = 0; c < kMusicChannels; ++c) {
        if (!(mask >> c & 1)) continue;
        if (s->deferred >> c & 1) {
            (mute ? s->pendingMute : s->pendingUnmute) |= 1u << c;
            continue;
        }
        if (mute) {
            s->channels[c].flags |= 0x1;
            for (MusicVoice* v = s->channels[c].voices; v; v = v->next)
                if (v->flags & 0x2) ReleaseVoice(*v);
        } else {
            s->channels[c].flags &= ~0x1u;
        }
    }
}

uint8_t& Var(uint8_t n) {
    return MUSIC_Variables()[n];
}

void StartRamp(float* from, float* to, float* time, float* done, float current, float target, float seconds) {
    *from = current;
    *to = target;
    *time = seconds;
    *done = 0.0f;
}

void Meta(MusicSequence* s, MusicTrack& t, int32_t channel, uint8_t code, uint8_t* p) {
    // Codes 65 to 67 mark an argument of the next code as a variable's number, to be replaced by
    // its value. Code 65 followed by code 16 with argument 5 sets controller 7 from variable 5. A
    // mark is spent on use, and 65 to 67 skip this step so that several marks can be set in a row.
    if (code < 65 || code > 67) {
        const uint32_t bits[3] = {MUSICTRACK_ARG0, MUSICTRACK_ARG1, MUSICTRACK_ARG2};
        for (int32_t i = 0; i < 3; ++i)
            if (t.flags & bits[i]) {
                p[i] = Var(p[i]);
                t.flags &= ~bits[i];
            }
    }
    MusicState* state = s->state;
    MusicChannel* sel = SelectedChannel(s);
    // Ramp lengths in beats become seconds at the present tempo; a later tempo change does not
    // stretch a ramp already begun.
    const float beatSeconds = s->tempoMs / 1000.0f;
    // Codes 57 to 64 share one layout: p[0] is the variable, p[1] the value to compare with, p[2]
    // the label to go to.
    auto compare = [&](bool jump) {
        if (jump) JumpToLabel(s, t, p[2]);
    };
    switch (code) {
        case 0:
            // Channels are counted from 1 here; 0 becomes -1, which SelectedChannel turns into
            // null.
            state->selectedChannel = int32_t(p[0]) - 1;
            break;
        case 1:
            // 127 selects the slot of the sequence that runs the event.
            state->selectedSlot = p[0] == 127 ? s->slot : p[0];
            break;
        case 2:
            if (MusicSequence* opened = MUSIC_OpenSequence(state, p[0], state->selectedSlot))
                MUSIC_StartSequence(opened);
            break;
        case 5:
            // Microseconds per beat, high byte first: 0x07 0xA1 0x20 is 500000, or 500 ms.
            SetTempo(s, float(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) / 1000.0f);
            break;
        case 6:
            SetTempo(s, TempoOfId(s, p[0]));
            break;
        case 7:
            // The argument is a speed in percent: 200 turns a beat of 500 ms into 250 ms.
            if (p[0] == 0)
                AUDIO_Warn("Music: a tempo divided by 0 is ignored");
            else
                SetTempo(s, s->tempoMs * 100.0f / float(p[0]));
            break;
        case 8:
        case 11:
            // Goes on from where the tracks stand, while code 9 rewinds them.
            if (MusicSequence* q = Selected(s)) q->playing = true;
            break;
        case 9:
            if (MusicSequence* q = Selected(s)) MUSIC_StartSequence(q);
            break;
        case 10:
            if (MusicSequence* q = Selected(s)) MUSIC_StopSequence(q);
            break;
        case 14:
            s->volumeB = float(p[0]) / 127.0f;
            break;
        case 15:
            s->pan = float(p[0]) / 127.0f;
            break;
        case 16:
            if (sel) sel->controllers[7] = p[0];
            break;
        case 17:
            if (sel) sel->controllers[10] = p[0];
            break;
        case 18:
            MuteChannels(s, 1u << channel, true);
            break;
        case 19:
            MuteChannels(s, 1u << channel, false);
            break;
        case 20:
            MuteChannels(s, p[0] | uint32_t(p[1]) << 8, true);
            break;
        case 21:
            MuteChannels(s, p[0] | uint32_t(p[1]) << 8, false);
            break;
        case 22:
        case 23:
            if (sel) {
                // k is 0 for controller 7 and 1 for controller 10. Four beats at 500 ms ramp over
                // 2 s.
                const int32_t k = code - 22;
                StartRamp(&sel->rampFrom[k], &sel->rampTo[k], &sel->rampTime[k], &sel->rampDone[k],
                          sel->controllers[k ? 10 : 7], p[1], float(p[0]) * beatSeconds);
                sel->flags |= k ? 0x8 : 0x4;
            }
            break;
        case 24:
        case 25: {
            const int32_t k = code - 24;
            float& value = k ? s->panB : s->volumeB;
            // Zero beats set the value at once. The ramp time is cleared with it, or a ramp under
            // way would overwrite the value on the next advance.
            if (p[0] == 0) {
                value = float(p[1]) / 127.0f;
                s->rampTime[k] = 0.0f;
            } else {
                StartRamp(&s->rampFrom[k], &s->rampTo[k], &s->rampTime[k], &s->rampDone[k], value, float(p[1]) / 127.0f,
                          float(p[0]) * beatSeconds);
            }
            break;
        }
        case 26:
            if (sel) sel->program = p[0];
            break;
        case 28:
            if (sel) sel->transpose = int8_t(p[0]);
            break;
        case 29:
            if (sel) sel->flags |= 0x2;
            break;
        case 30:
            if (sel) sel->flags &= ~0x2u;
            break;
        case 34:
            // The id is cut to 8 bits, and 255 tells that the slot holds no sequence.
            Var(p[0]) = Selected(s) ? uint8_t(Selected(s)->id) : 255;
            break;
        case 35: {
            // Three bytes of microseconds; a tempo from a damaged bank is
            // held inside them before it becomes an integer.
            const float micro = s->tempoMs * 1000.0f;
            const uint32_t us = micro > 0.0f ? uint32_t(std::min(micro, 16777215.0f)) : 0u;
            // Low byte first, the reverse of the order code 5 reads.
            Var(p[0]) = uint8_t(us);
            Var(p[1]) = uint8_t(us >> 8);
            Var(p[2]) = uint8_t(us >> 16);
            break;
        }
        case 36:
            Var(p[0]) = Selected(s) && Selected(s)->playing;
            break;
        case 37:
            Var(p[0]) = uint8_t(s->volumeB * 127.0f);
            break;
        case 38:
            Var(p[0]) = uint8_t(s->pan * 127.0f);
            break;
        case 39:
            Var(p[0]) = sel ? sel->controllers[7] : 0;
            break;
        case 40:
            Var(p[0]) = sel ? sel->controllers[10] : 0;
            break;
        case 44:
            Var(p[0]) = sel ? sel->program : 0;
            break;
        case 41: {
            uint32_t mask = 0;
            for (int32_t c = 0; c < kMusicChannels; ++c) mask |= (s->channels[c].flags & 0x1) << c;
            Var(p[0]) = uint8_t(mask);
            Var(p[1]) = uint8_t(mask >> 8);
            break;
        }
        case 46:
            if (t.depth >= kMusicLoopDepth) {
                AUDIO_Warn("Music: loops nest deeper than %d; ignored", kMusicLoopDepth);
                break;
            }
            // The event's bytes are already passed, so this is the delta time after it, and each
            // repeat begins by reading that delta.
            t.loops[t.depth].pos = t.pos;
            t.loops[t.depth].count = p[0];
            ++t.depth;
            break;
        case 47:
            if (t.depth > 0) {
                auto& top = t.loops[t.depth - 1];
                // The count is the total number of passes: 3 falls to 2 and then 1, jumping back
                // both times, and at 0 the loop is dropped. A count of 0 is tested first and never
                // lowered, so that loop repeats without end unless a jump such as code 48 leaves
                // it.
                if (top.count == 0 || --top.count > 0) {
                    t.pos = top.pos;
                    t.flags |= MUSICTRACK_MOVED;
                } else {
                    --t.depth;
                }
            }
            break;
        case 48:
            // A 24-bit position, low byte first: 0x10 0x02 0x00 is 528. A jump that is taken also
            // drops the innermost loop, while a refused one leaves it in place.
            if (Jump(s, t, p[0] + 256u * (p[1] + 256u * p[2])) && t.depth > 0) --t.depth;
            break;
        case 50:
        case 72:
            JumpToLabel(s, t, p[0]);
            break;
        case 51:
            Var(p[1]) = p[0];
            break;
        case 52:
            Var(p[1]) = Var(p[0]);
            break;
        case 53:
            // Variables are bytes and wrap: 250 + 10 becomes 4 here, and 3 - 5 becomes 254 in the
            // next code.
            Var(p[1]) = uint8_t(Var(p[1]) + p[0]);
            break;
        case 54:
            Var(p[1]) = uint8_t(Var(p[1]) - p[0]);
            break;
        case 55:
            Var(p[1]) |= p[0];
            break;
        case 56:
            Var(p[1]) &= uint8_t(~p[0]);
            break;
        case 57:
            compare(Var(p[0]) == p[1]);
            break;
        case 58:
            compare(Var(p[0]) != p[1]);
            break;
        case 59:
            compare(Var(p[0]) < p[1]);
            break;
        case 60:
            compare(Var(p[0]) > p[1]);
            break;
        case 61:
            compare(Var(p[0]) <= p[1]);
            break;
        case 62:
            compare(Var(p[0]) >= p[1]);
            break;
        case 63:
            compare((Var(p[0]) & p[1]) != 0);
            break;
        case 64:
            compare((Var(p[0]) & p[1]) == 0);
            break;
        case 65:
            t.flags |= MUSICTRACK_ARG0;
            break;
        case 66:
            t.flags |= MUSICTRACK_ARG1;
            break;
        case 67:
            t.flags |= MUSICTRACK_ARG2;
            break;
        case 68:
            EndTrack(t, nullptr);
            break;
        case 75: {
            const uint32_t mask = p[0] | uint32_t(p[1]) << 8;
            MuteChannels(s, mask, true);
            MuteChannels(s, ~mask & 0xFFFF, false);
            break;
        }
        case 76:
            s->deferred |= p[0] | uint32_t(p[1]) << 8;
            break;
        case 77: {
            const uint32_t mask = p[0] | uint32_t(p[1]) << 8;
            // The deferral is lifted before MuteChannels runs, which would otherwise put the same
            // changes back into the pending masks. Mutes go first, so a channel with both pending
            // ends unmuted.
            s->deferred &= ~mask;
            const uint32_t mutes = s->pendingMute & mask, unmutes = s->pendingUnmute & mask;
            s->pendingMute &= ~mask;
            s->pendingUnmute &= ~mask;
            MuteChannels(s, mutes, true);
            MuteChannels(s, unmutes, false);
            break;
        }
        case 78:
        case 79:
            for (int32_t c = 0; c < kMusicChannels; ++c)
                if ((p[0] | uint32_t(p[1]) << 8) >> c & 1) s->channels[c].volumeKind = code - 78;
            break;
        case 80:
            Var(p[1]) = uint8_t(Var(p[1]) * p[0]);
            break;
        case 81:
            if (p[0] == 0)
                AUDIO_Warn("Music: variable %d divided by 0 is left as it is", p[1]);
            else
                Var(p[1]) = uint8_t(Var(p[1]) / p[0]);
            break;
        default:
            MUSIC_StreamTrackMeta(state, code, p);  // codes without a handler do nothing
            break;
    }
}

void Controller(MusicSequence* s, MusicChannel& c, int32_t number, int32_t value, MusicTrack& t) {
    c.controllers[number] = uint8_t(value);
    // In MIDI, controllers 100 and 101 at 0 select the bend range and controller 6 sets it in
    // semitones, which are 256 units each here.
    if (number == 6 && c.controllers[100] == 0 && c.controllers[101] == 0) c.bendRange = value * 256;
    // Controllers 20 and 21 open and close a loop like meta codes 46 and 47, with the value of 20
    // as the count.
    if (number == 20) {
        uint8_t p[4] = {uint8_t(value), 0, 0, 0};
        Meta(s, t, 0, 46, p);
    }
    if (number == 21) {
        uint8_t p[4] = {};
        Meta(s, t, 0, 47, p);
    }
}

// One event at the track's position; false when the track stops reading.
void Event(MusicSequence* s, MusicTrack& t) {
    const MusicBank* bank = BankOf(s);
    auto next = [&](uint8_t* out) {
        if (t.pos >= t.end) return false;
        *out = bank->data[t.pos++];
        return true;
    };
    uint8_t b;
    if (!next(&b)) return EndTrack(t, nullptr);
    // A byte without its top bit is the first data byte of an event that reuses the last status,
    // so it is put back to be read again below.
    if (b & 0x80) {
        t.status = b;
    } else {
        if (!(t.status & 0x80)) return EndTrack(t, "data without a status");
        --t.pos;
    }
    const uint8_t status = t.status;
    if (status == 0xF0 || status == 0xF7) {
        uint32_t n;
        if (!ReadVar(bank, t, &n) || !Inside(t.pos, n, t.end)) return EndTrack(t, "a cut system event");
        t.pos += n;
        return;
    }
    if (status == 0xFF) {
        uint8_t code, length;
        if (!next(&code) || !next(&length) || !Inside(t.pos, length, t.end)) return EndTrack(t, "a cut meta event");
        // The length is a single byte, so 256 bytes hold the longest payload, and arguments that a
        // short event leaves out read as 0.
        uint8_t p[256] = {};
        memcpy(p, bank->data.data() + t.pos, length);
        // The position must be past the payload before Meta runs, because loops save it and jumps
        // replace it.
        t.pos += length;
        Meta(s, t, 0, code, p);
        return;
    }
    const int32_t kind = status >> 4, channel = status & 0xF;
    uint8_t a = 0, d = 0;
    if (!next(&a)) return EndTrack(t, "a cut event");
    if (kind != 12 && kind != 13 && !next(&d)) return EndTrack(t, "a cut event");
    // The mask keeps controller and key numbers within 128 entries even if a data byte has its top
    // bit set.
    a &= 0x7F;
    d &= 0x7F;
    MusicChannel& c = s->channels[channel];
    switch (kind) {
        case 8:
            MUSIC_NoteOff(s, channel, a);
            break;
        case 9:
            // In MIDI a note-on with velocity 0 is a note-off.
            if (d == 0)
                MUSIC_NoteOff(s, channel, a);
            else
                MUSIC_NoteOn(s, channel, a, d);
            break;
        case 10:
            break;  // key pressure: kept by nothing that sounds
        case 11:
            Controller(s, c, a, d, t);
            break;
        case 12:
            c.program = a;
            break;
        case 13:
            c.pressure = a;
            break;
        case 14:
            // Fourteen bits around a centre of 8192: data bytes 0x00 0x40 give 0, and the range is
            // -8192 to 8191.
            c.bend = int32_t(d << 7 | a) - 8192;
            break;
        default:
            break;
    }
}

void StepRamp(float& value, float from, float to, float& time, float& done, float dt) {
    // A time of 0 means no ramp. The value is worked out from the starting point and not from the
    // last value, and the last step lands exactly on the target.
    if (time <= 0.0f) return;
    done += dt;
    if (done >= time) {
        value = to;
        time = 0.0f;
    } else {
        value = from + (to - from) * done / time;
    }
}

void AdvanceSequence(MusicSequence* s, float seconds) {
    const float dt = seconds;
    // Ramps come before the test of playing, so they go on while the sequence is stopped.
    for (int32_t k = 0; k < 2; ++k)
        StepRamp(k ? s->panB : s->volumeB, s->rampFrom[k], s->rampTo[k], s->rampTime[k], s->rampDone[k], dt);
    for (MusicChannel& c : s->channels)
        for (int32_t k = 0; k < 2; ++k)
            if (c.flags & (k ? 0x8u : 0x4u)) {
                float value = c.controllers[k ? 10 : 7];
                StepRamp(value, c.rampFrom[k], c.rampTo[k], c.rampTime[k], c.rampDone[k], dt);
                // The fraction cut off here does not build up, as StepRamp starts again from
                // rampFrom on each advance.
                c.controllers[k ? 10 : 7] = uint8_t(std::clamp(value, 0.0f, 127.0f));
                if (c.rampTime[k] <= 0.0f) c.flags &= ~(k ? 0x8u : 0x4u);
            }
    if (!s->playing) return;
    // At 480 ticks and 500 ms per beat, 0.01 s adds 9.6 ticks; the double keeps the fraction. The
    // tempo is read once per advance, so a tempo event counts from the next one.
    s->ticks += double(seconds) * 1000.0 / double(s->tempoMs) * s->ticksPerBeat;
    for (int32_t i = 0; i < s->trackCount && s->playing; ++i) {
        MusicTrack& t = *s->tracks[i];
        // An event can end its track or stop its own sequence, so both are tested again before the
        // next one.
        while ((t.flags & MUSICTRACK_RUNNING) && double(t.nextTime) <= s->ticks && s->playing) {
            Event(s, t);
            if (!(t.flags & MUSICTRACK_RUNNING)) break;
            ReadDelta(BankOf(s), t);
            // After a jump the track waits for the next advance, so a loop whose deltas are all 0
            // cannot hold this one forever.
            if (t.flags & MUSICTRACK_MOVED) {
                t.flags &= ~uint32_t(MUSICTRACK_MOVED);
                break;
            }
        }
    }
}

}  // namespace

// --- The bank ---------------------------------------------------------------------------

const uint8_t* MusicBank::At(uint32_t offset, uint32_t bytes) const {
    // The pointer leads into data and is good until data is replaced or cleared.
    return Inside(offset, bytes, data.size()) ? data.data() + offset : nullptr;
}

namespace {

// Instruments and presets are found by offsets read from the bank: one that
// is not on a word boundary is no record.
const uint8_t* RecordAt(const MusicBank* bank, uint32_t offset, uint32_t bytes) {
    return offset % 4 == 0 ? bank->At(offset, bytes) : nullptr;
}

uint32_t TableStart(const MusicBankHeader& h) {
    // The sequence entries come first, then instrument offsets, preset offsets and sample records.
    // With two sequences the instrument offsets start at 60 + 16 = 76.
    return uint32_t(sizeof(MusicBankHeader) + 8ull * h.sequenceCount);
}

uint32_t OffsetAt(const MusicBank* bank, uint32_t at) {
    const uint8_t* p = bank->At(at, 4);
    // The failure value is not a multiple of 4, so RecordAt turns it into null.
    return p ? Word(p) : 0xFFFFFFFFu;
}

}  // namespace

const MusicSampleRecord* MusicBank::Sample(uint32_t index) const {
    const MusicBankHeader& h = Header();
    if (index >= h.sampleCount) return nullptr;
    const uint64_t at = TableStart(h) + 4ull * (h.instrumentCount + h.presetCount) + 52ull * index;
    return reinterpret_cast<const MusicSampleRecord*>(At(uint32_t(at), sizeof(MusicSampleRecord)));
}

const MusicInstrument* MusicBank::Instrument(uint32_t index) const {
    const MusicBankHeader& h = Header();
    if (index >= h.instrumentCount) return nullptr;
    return reinterpret_cast<const MusicInstrument*>(RecordAt(this, OffsetAt(this, TableStart(h) + 4 * index), 24));
}

const MusicPreset* MusicBank::Preset(uint32_t index) const {
    const MusicBankHeader& h = Header();
    if (index >= h.presetCount) return nullptr;
    return reinterpret_cast<const MusicPreset*>(
        RecordAt(this, OffsetAt(this, TableStart(h) + 4 * (h.instrumentCount + index)), 36));
}

// Counts are proved to fit before the bytes they cover are read, and MUSIC_NoteOn later walks the
// zones relying on that. Record alignment and the sequence magic are not tested here: RecordAt and
// MUSIC_OpenSequence turn those down at use.
bool MUSIC_CheckBank(const uint8_t* data, uint32_t size, uint32_t sampleBytes) {
    auto refuse = [](const char* why) {
        AUDIO_Warn("Music bank refused: %s", why);
        return false;
    };
    if (size < sizeof(MusicBankHeader)) return refuse("too short");
    MusicBankHeader h;
    memcpy(&h, data, sizeof h);
    if (h.magic != kMusicBankMagic || h.version != kMusicBankVersion) return refuse("not a music bank");
    if (h.size != size) return refuse("its size differs from its file's");
    // Summed in 64 bits, since counts from the file could wrap a 32-bit sum. Once the tables fit
    // the bank, later 32-bit positions inside them cannot overflow.
    const uint64_t tables = sizeof(MusicBankHeader) + 8ull * h.sequenceCount +
                            4ull * (uint64_t(h.instrumentCount) + h.presetCount) + 52ull * h.sampleCount;
    if (tables > size) return refuse("its tables pass its end");
    if (!Inside(h.labelOffset, 4ull * h.labelCount, size) ||
        !Inside(h.streamTrackOffset, 80ull * h.streamTrackCount, size))
        return refuse("its labels or stream tracks pass its end");
    if (h.controllerOffset && !Inside(h.controllerOffset, 128, size)) return refuse("its controllers pass its end");
    for (uint32_t i = 0; i < h.streamTrackCount; ++i) {
        const uint32_t channels = Word(data + h.streamTrackOffset + 80 * i);
        if (channels != 1 && channels != 2) return refuse("a stream track has other than 1 or 2 channels");
    }
    for (uint32_t i = 0; i < h.sequenceCount; ++i) {
        const uint32_t offset = Word(data + sizeof h + 8 * i + 4);
        if (!Inside(offset, sizeof(MusicSequenceHeader), size)) return refuse("a sequence passes its end");
        const uint32_t tracks = uint32_t(data[offset + 14]) | uint32_t(data[offset + 15]) << 8;
        if (!Inside(offset + 16ull, 4ull * tracks, size)) return refuse("a track table passes its end");
        // Track offsets count from the sequence's start, so the limit is what the bank holds after
        // that point.
        for (uint32_t k = 0; k < tracks; ++k)
            if (Word(data + offset + 16 + 4 * k) >= size - offset) return refuse("a track passes its end");
    }
    const uint64_t tableStart = sizeof h + 8ull * h.sequenceCount;
    for (uint32_t i = 0; i < h.instrumentCount; ++i) {
        const uint32_t offset = Word(data + tableStart + 4 * i);
        if (!Inside(offset, 24, size)) return refuse("an instrument passes its end");
        if (!Inside(offset + 24ull, 104ull * Word(data + offset + 20), size))
            return refuse("instrument zones pass its end");
    }
    for (uint32_t i = 0; i < h.presetCount; ++i) {
        const uint32_t offset = Word(data + tableStart + 4 * (h.instrumentCount + i));
        if (!Inside(offset, 36, size)) return refuse("a preset passes its end");
        if (!Inside(offset + 36ull, 12ull * Word(data + offset + 28), size)) return refuse("preset zones pass its end");
    }
    const uint64_t samples = tableStart + 4ull * (h.instrumentCount + h.presetCount);
    for (uint32_t i = 0; i < h.sampleCount; ++i) {
        MusicSampleRecord r;
        memcpy(&r, data + samples + 52 * i, sizeof r);
        if (!Inside(r.dataOffset, 2ull * r.size, sampleBytes)) return refuse("a sample passes the sample file's end");
    }
    return true;
}

bool MUSIC_AcceptBank(MusicBank* bank, std::vector<uint8_t> data, uint32_t sampleBytes) {
    // A refusal leaves the bank as it was. The data moves in before built is sized, because the
    // sample count is read from the bank itself.
    if (!MUSIC_CheckBank(data.data(), uint32_t(data.size()), sampleBytes)) return false;
    bank->data = std::move(data);
    bank->built.assign(bank->Header().sampleCount, nullptr);
    return true;
}

bool MUSIC_BuildSample(MusicBank* bank, uint32_t index, const uint8_t* samples, uint32_t available) {
    const MusicSampleRecord* r = bank->Sample(index);
    // Nothing changes on refusal, so a sample whose bytes are not yet within available can be
    // tried again with more.
    if (!r || index >= bank->built.size() || bank->built[index] || !Inside(r->dataOffset, 2ull * r->size, available))
        return false;
    uint32_t loopEnd = r->loopEnd;
    if (r->loopStart == 0 && r->loopEnd == 0) loopEnd = r->loopStart;
    bank->built[index] = SNDDRV_CreateSample(samples + r->dataOffset, 2 * r->size, r->loopStart, loopEnd);
    return true;
}

bool MUSIC_LoadBank(MusicBank* bank, std::vector<uint8_t> data, std::vector<uint8_t> samples) {
    if (!MUSIC_AcceptBank(bank, std::move(data), uint32_t(samples.size()))) return false;
    // A sample that could not be built does not fail the load; StartVoice skips the zones that use
    // it.
    for (uint32_t i = 0; i < bank->Header().sampleCount; ++i)
        MUSIC_BuildSample(bank, i, samples.data(), uint32_t(samples.size()));
    return true;
}

void MUSIC_FreeBank(MusicBank* bank) {
    // Voices still pointing into the bank are not stopped here, so the states that use it must go
    // through MUSIC_CloseState first.
    for (DriverSample*& s : bank->built) {
        SNDDRV_FreeSample(s);
        s = nullptr;
    }
    bank->built.clear();
    bank->data.clear();
}

// --- Tables -------------------------------------------------------------------------------

void MUSIC_InitSequencer() {
    // Entry 60 is a factor of 1 and entry 72 a factor of 2; s_fine divides one semitone further,
    // 12 x 256 = 3072 steps to the octave.
    for (int32_t i = 0; i < 120; ++i) s_coarse[i] = std::exp2(float(i - 60) / 12.0f);
    for (int32_t i = 0; i < 256; ++i) s_fine[i] = std::exp2(float(i) / 3072.0f);
    for (int32_t i = 0; i <= 512; ++i) s_sine[i] = std::sin(float(i) * kPi / 256.0f);
    // The index counts tenths of a dB up from -100 dB: 1000 gives 1 and 800 gives 0.1.
    for (int32_t i = 0; i <= kMaxDecibelIndex; ++i) s_dbToAmp[i] = std::pow(10.0f, float(i) * 0.005f - 5.0f);
    // Velocity 0 has no logarithm and gets its 96 dB outright; the others follow the square of the
    // velocity.
    s_att[0] = 96.0f;
    for (int32_t v = 1; v < 128; ++v) s_att[v] = std::min(96.0f, -20.0f * std::log10(float(v * v) / 16129.0f));
    // The pools are wiped without stopping voices or telling states, so no state may still hold a
    // sequence.
    for (MusicSequence& s : s_sequences) s = MusicSequence{};
    for (bool& u : s_trackUsed) u = false;
    for (MusicVoice& v : s_voices) v = MusicVoice{};
}

float MUSIC_Frequency(int32_t index, uint32_t rate) {
    index = std::clamp(index, 0, kMaxPitchIndex);
    // Index 15360 splits into 60 and 0 and returns the rate itself; 18432 returns twice the rate.
    return s_fine[index & 255] * s_coarse[index >> 8] * float(rate);
}

float MUSIC_VelocityAttenuation(int32_t velocity) {
    // Clamped because controller 7 comes through here too, and a bank's controller table can hold
    // bytes above 127.
    return s_att[std::clamp(velocity, 0, 127)];
}

void MUSIC_SetGroupVolumes(float music, float effects) {
    s_groupVolume[0] = music;
    s_groupVolume[1] = effects;
}

const MusicVoice* MUSIC_GetVoice(int32_t channel) {
    return channel >= 0 && channel < kMusicVoices ? &s_voices[channel] : nullptr;
}

// --- Notes --------------------------------------------------------------------------------

void MUSIC_NoteOn(MusicSequence* s, int32_t channel, int32_t key, int32_t velocity) {
    // Each matching instrument zone inside each matching preset zone starts its own voice, so one
    // key can sound several layers. Flag 0x2 turns transposing off, and a key moved outside 0 to
    // 127 is dropped.
    MusicChannel& c = s->channels[channel];
    if (c.flags & 0x1) return;
    if (!(c.flags & 0x2)) key += c.transpose;
    if (key < 0 || key > 127) return;
    const MusicBank* bank = BankOf(s);
    // Taking a channel can cost an older voice its own; with this set, VoiceLost unlinks that
    // voice on the spot.
    t_inSynth = true;
    for (uint32_t i = 0; i < bank->Header().presetCount; ++i) {
        const MusicPreset* preset = bank->Preset(i);
        if (!preset || preset->bank != c.bank || preset->program != c.program) continue;
        const uint8_t* base = reinterpret_cast<const uint8_t*>(preset) + sizeof(MusicPreset);
        for (uint32_t z = 0; z < preset->zoneCount; ++z) {
            const MusicPresetZone* pz = reinterpret_cast<const MusicPresetZone*>(base + 12 * z);
            if (key < pz->keyLow || key > pz->keyHigh || velocity < pz->velocityLow || velocity > pz->velocityHigh)
                continue;
            const MusicInstrument* instrument = bank->Instrument(pz->instrument);
            if (!instrument) continue;
            const uint8_t* zones = reinterpret_cast<const uint8_t*>(instrument) + sizeof(MusicInstrument);
            for (uint32_t k = 0; k < instrument->zoneCount; ++k) {
                const MusicInstrumentZone* iz = reinterpret_cast<const MusicInstrumentZone*>(zones + 104 * k);
                if (key < iz->keyLow || key > iz->keyHigh || velocity < iz->velocityLow || velocity > iz->velocityHigh)
                    continue;
                StartVoice(s, channel, key, velocity, *iz);
            }
        }
    }
    t_inSynth = false;
}

void MUSIC_NoteOff(MusicSequence* s, int32_t channel, int32_t key) {
    MusicChannel& c = s->channels[channel];
    // Voices store the transposed key, so the key is shifted as in MUSIC_NoteOn before it is
    // compared.
    if (!(c.flags & 0x2)) key += c.transpose;
    for (MusicVoice* v = c.voices; v; v = v->next)
        if ((v->flags & 0x2) && v->key == key) ReleaseVoice(*v);
}

void MUSIC_AdvanceVoices(float seconds) {
    t_inSynth = true;
    for (int32_t ch = 0; ch < kMusicVoices; ++ch) {
        MusicVoice& v = s_voices[ch];
        // Reading and clearing in one step keeps a loss that arrives in between from being wiped
        // unseen.
        if (s_lost[ch].exchange(false)) Unlink(v);
        if (v.flags & 0x1) UpdateVoice(v, seconds);
    }
    t_inSynth = false;
}

// --- Sequences --------------------------------------------------------------------------------

MusicSequence* MUSIC_OpenSequence(MusicState* state, int32_t id, int32_t slot) {
    if (!state->bank || slot < 0 || slot >= kMusicSequenceSlots) return nullptr;
    const MusicBank* bank = state->bank;
    const MusicBankHeader& h = bank->Header();
    uint32_t offset = 0xFFFFFFFFu, end = uint32_t(bank->data.size());
    // The search does not stop at a match, so the last entry wins if an id is repeated.
    for (uint32_t i = 0; i < h.sequenceCount; ++i) {
        const uint8_t* e = bank->At(sizeof(MusicBankHeader) + 8 * i, 8);
        if (Word(e) == uint32_t(id)) offset = Word(e + 4);
    }
    if (offset == 0xFFFFFFFFu) return nullptr;
    // The bank stores no sequence length: the end is the nearest greater offset, or the bank's
    // end. With offsets 1000, 3000 and 2000, the sequence at 1000 ends at 2000.
    for (uint32_t i = 0; i < h.sequenceCount; ++i) {
        const uint32_t other = Word(bank->At(sizeof(MusicBankHeader) + 8 * i + 4, 4));
        if (other > offset && other < end) end = other;
    }
    const uint8_t* head = bank->At(offset, sizeof(MusicSequenceHeader));
    if (!head || Word(head) != kMusicSequenceMagic) return nullptr;
    MusicSequence* s = state->sequences[slot];
    // An occupied slot reuses its object. Its voices and tracks go first, since overwriting the
    // object loses the lists that lead to them. The failures above return before this, leaving the
    // old sequence running.
    if (s) {
        StopAllVoicesOf(s);
        FreeTracks(s);
    } else {
        for (MusicSequence& q : s_sequences)
            if (!q.inUse) {
                s = &q;
                break;
            }
        if (!s) return nullptr;
    }
    *s = MusicSequence{};
    s->inUse = true;
    s->id = id;
    s->slot = slot;
    s->state = state;
    s->base = offset;
    s->end = end;
    s->ticksPerBeat = uint16_t(head[8] | head[9] << 8);
    s->tempoMs = float(Word(head + 4)) / 1000.0f;
    if (!(s->tempoMs > 0.0f)) s->tempoMs = 500.0f;
    for (MusicChannel& c : s->channels) ResetChannel(c, bank, state->value > 0.5f ? 1 : 0);
    s->volume = s->volumeB = 1.0f;
    s->pan = s->panB = 0.5f;
    const int32_t tracks = head[14] | head[15] << 8;
    // When the shared pool runs out, the sequence opens with the tracks it got so far.
    for (int32_t k = 0; k < tracks && s->trackCount < 32; ++k) {
        int32_t free = 0;
        while (free < kTrackPool && s_trackUsed[free]) ++free;
        if (free == kTrackPool) break;
        s_trackUsed[free] = true;
        MusicTrack& t = s_tracks[free];
        t = MusicTrack{};
        t.start = offset + Word(bank->At(offset + 16 + 4 * k, 4));
        t.end = end;
        s->tracks[s->trackCount++] = &t;
    }
    state->sequences[slot] = s;
    return s;
}

void MUSIC_StartSequence(MusicSequence* s) {
    ReleaseNotes(s);
    s->ticks = 0.0;
    for (int32_t i = 0; i < s->trackCount; ++i) {
        MusicTrack& t = *s->tracks[i];
        t.pos = t.start;
        t.nextTime = 0;
        t.status = 0;
        t.depth = 0;
        // Set before ReadDelta, which clears the running flag again for a track with no bytes.
        // Writing the whole word also drops argument marks left from the last run.
        t.flags = MUSICTRACK_RUNNING;
        ReadDelta(BankOf(s), t);
    }
    s->playing = true;
}

void MUSIC_StopSequence(MusicSequence* s) {
    // Held notes fade through their release, and the tracks keep their positions, so codes 8 and
    // 11 can go on from here.
    s->playing = false;
    ReleaseNotes(s);
}

float MUSIC_SequenceTempoMs(const MusicBank* bank, uint32_t id) {
    const MusicBankHeader& h = bank->Header();
    for (uint32_t i = 0; i < h.sequenceCount; ++i) {
        const uint8_t* e = bank->At(sizeof(MusicBankHeader) + 8 * i, 8);
        if (e && Word(e) == id) {
            const uint8_t* seq = bank->At(Word(e + 4), sizeof(MusicSequenceHeader));
            return seq ? float(Word(seq + 4)) / 1000.0f : 0.0f;
        }
    }
    return 0.0f;
}

void MUSIC_CloseState(MusicState* state) {
    for (MusicSequence*& s : state->sequences) {
        if (!s) continue;
        // Voices are cut and not released, because they point at the sequence, which goes back to
        // the pool below.
        StopAllVoicesOf(s);
        FreeTracks(s);
        s->inUse = false;
        s = nullptr;
    }
}

void MUSIC_AdvanceState(MusicState* state, float seconds) {
    if (!state->active || state->ended) return;
    if (state->fadeTime > 0.0f) {
        // The fade is linear because the remaining time shrinks with the remaining distance: from
        // 1 to 0 over 1 s in steps of 0.25 s, the first step is 1 x 0.25 and the second 0.75 x
        // 1/3, again 0.25.
        const float step = (state->fadeTarget - state->volume) * std::min(1.0f, seconds / state->fadeTime);
        state->volume += step;
        state->fadeTime -= seconds;
        if (state->fadeTime <= 0.0f) state->volume = state->fadeTarget;
    }
    if (state->endWhenFaded && state->volume <= 0.01f) {
        state->ended = true;
        return;
    }
    for (MusicSequence* s : state->sequences)
        if (s) AdvanceSequence(s, seconds);
    MusicSequence* first = state->sequences[0];
    // Slot 0 and its first track alone decide the end; other tracks and slots may still be
    // running. The test comes after the advance, so this step's events have already run.
    if (!first || !first->playing || first->trackCount == 0 || !(first->tracks[0]->flags & MUSICTRACK_RUNNING))
        state->ended = true;
}

#pragma once
#include <cstdint>
#include <vector>

#include "audio/music/music_format.h"

struct DriverSample;
struct MultiplexStream;
struct MusicState;

// The music sequencer and its wavetable synthesizer. A music bank holds
// "QSMa" sequences of MIDI-style tracks; their note events play on voices
// (one per driver channel) built from the bank's presets, instruments and
// samples; their game meta events branch on the 256 music variables, loop,
// open other sequences and ramp volumes. Everything here runs under the
// music lock, on the kit's mixer thread or inline with the null and WAV
// outputs; the lock is taken before the driver lock.

constexpr int32_t kMusicChannels = 16;
constexpr int32_t kMusicSequenceSlots = 8;
constexpr int32_t kMusicLoopDepth = 16;
constexpr int32_t kMusicVoices = 64;

// A loaded bank: its bytes checked and its samples built by index.
struct MusicBank {
    std::vector<uint8_t> data;
    std::vector<DriverSample*> built;  // by sample index; null until its bytes came in

    const MusicBankHeader& Header() const { return *reinterpret_cast<const MusicBankHeader*>(data.data()); }
    // The bank's bytes from offset, when bytes of them lie inside it.
    const uint8_t* At(uint32_t offset, uint32_t bytes) const;
    const MusicSampleRecord* Sample(uint32_t index) const;
    const MusicPreset* Preset(uint32_t index) const;
    const MusicInstrument* Instrument(uint32_t index) const;
};

// Checks every offset and count against the bank's size (and the sample
// records against the sample data's); false, with a warning, for a bank
// that passes its file or is not a bank.
bool MUSIC_CheckBank(const uint8_t* data, uint32_t size, uint32_t sampleBytes);
// Takes the bank's bytes when they pass the check against a sample file of
// sampleBytes; no sample is built yet.
bool MUSIC_AcceptBank(MusicBank* bank, std::vector<uint8_t> data, uint32_t sampleBytes);
// Builds sample index from the sample file's first `available` bytes once
// they hold it; false when it is built already or its bytes are not in.
bool MUSIC_BuildSample(MusicBank* bank, uint32_t index, const uint8_t* samples, uint32_t available);
// Both at once, from a whole sample file.
bool MUSIC_LoadBank(MusicBank* bank, std::vector<uint8_t> data, std::vector<uint8_t> samples);
void MUSIC_FreeBank(MusicBank* bank);

// Builds the synthesizer's tables and the pools.
void MUSIC_InitSequencer();

struct MusicTrack {
    uint32_t start, pos, end;  // bank offsets
    uint64_t nextTime;         // ticks
    uint8_t status;
    uint32_t flags;
    int32_t depth;
    struct {
        uint32_t pos;
        int32_t count;
    } loops[kMusicLoopDepth];
};

enum MusicTrackFlag : uint32_t {
    MUSICTRACK_RUNNING = 0x1,
    MUSICTRACK_MOVED = 0x4,
    MUSICTRACK_ARG0 = 0x1000,
    MUSICTRACK_ARG1 = 0x2000,
    MUSICTRACK_ARG2 = 0x4000,
};

struct MusicVoice;

struct MusicChannel {
    uint8_t controllers[128];
    uint8_t program, bank, pressure;
    int32_t bend;       // -8192..8191
    int32_t bendRange;  // 1/256 semitone
    int32_t transpose;
    uint32_t flags;  // 0x1 muted, 0x2 ignore transpose, 0x4 / 0x8 volume / pan ramp
    float rampFrom[2], rampTo[2], rampTime[2], rampDone[2];
    MusicVoice* voices;
    int32_t volumeKind;  // 0 music, 1 effects
};

struct MusicSequence {
    bool inUse;
    bool playing;
    int32_t id, slot;
    MusicState* state;
    uint32_t base, end;  // bank offsets of the sequence and past it
    uint16_t ticksPerBeat;
    float tempoMs;  // per beat
    double ticks;
    MusicChannel channels[kMusicChannels];
    MusicTrack* tracks[32];
    int32_t trackCount;
    float volume, volumeB, pan, panB;
    float rampFrom[2], rampTo[2], rampTime[2], rampDone[2];  // volume B, pan B
    uint32_t deferred, pendingMute, pendingUnmute;
};

struct MusicState {
    MusicBank* bank;
    bool active, ended;
    float volume, fadeTarget, fadeTime;
    bool endWhenFaded;
    float value;  // 1: the effects volume
    MusicSequence* sequences[kMusicSequenceSlots];
    int32_t selectedSlot, selectedChannel;
    MultiplexStream* stream;  // the music's ".mul", or null
    std::vector<MusicStreamTrackRecord> streamTracks;
    double streamMs;  // the stream's time at the last advance
};

// Opens the bank's sequence of that id into the state's slot (reusing the
// slot's sequence); null when the id is missing, its data is damaged or its
// magic is not "QSMa".
MusicSequence* MUSIC_OpenSequence(MusicState* state, int32_t id, int32_t slot);
void MUSIC_StartSequence(MusicSequence* sequence);
void MUSIC_StopSequence(MusicSequence* sequence);
void MUSIC_CloseState(MusicState* state);
// The tempo word of the bank's sequence of that id in ms per beat; 0 when
// the id is missing.
float MUSIC_SequenceTempoMs(const MusicBank* bank, uint32_t id);
// Advances every active state by seconds: sequences, voices, fades.
void MUSIC_AdvanceState(MusicState* state, float seconds);
void MUSIC_AdvanceVoices(float seconds);
// The music and effects volumes the voices follow (0-1).
void MUSIC_SetGroupVolumes(float music, float effects);

// The synthesizer, for tests.
void MUSIC_NoteOn(MusicSequence* s, int32_t channel, int32_t key, int32_t velocity);
void MUSIC_NoteOff(MusicSequence* s, int32_t channel, int32_t key);
struct MusicVoice {
    MusicVoice* next;
    MusicSequence* sequence;
    const MusicInstrumentZone* zone;
    const MusicSampleRecord* sample;
    int32_t channel;  // driver
    int32_t midiChannel;
    uint32_t flags;  // 0x1 active, 0x2 held
    int32_t key, velocity;
    float time, releaseTime, releaseStamp;
    float peak, sustain, attenuation, hold, decay;
    float level, levelAtRelease, mod, modAtRelease;
    float frequency;
    float pitchIndex;
    int32_t left, right;
};
const MusicVoice* MUSIC_GetVoice(int32_t channel);
// The synthesizer's pitch index (1/256 semitone, 0 to 30719) and the
// frequency it gives for a sample rate.
float MUSIC_Frequency(int32_t index, uint32_t rate);
float MUSIC_VelocityAttenuation(int32_t velocity);

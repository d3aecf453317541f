#pragma once
#include <cstddef>
#include <cstdint>

// The layout of a music bank (".mus"), little-endian. Every offset is from
// the bank's start and stays an offset: it is checked when the bank loads
// and resolved against the bank's base when used. The sample file (".sam")
// holds only the ADPCM data the sample records point at.

constexpr uint32_t kMusicBankMagic = 0x4253554Du;  // "MUSB"
constexpr uint32_t kMusicBankVersion = 1;
constexpr uint32_t kMusicSequenceMagic = 0x614D5351u;  // "QSMa"

struct MusicBankHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t size;  // bytes of the bank
    int32_t reverbLevel;
    int32_t reverbPreset;  // -1 none
    uint32_t streamTrackCount;
    uint32_t sequenceCount;
    uint32_t streamTrackOffset;  // 80-byte records
    uint32_t labelOffset;        // u32 positions from the sequence's start
    uint32_t labelCount;
    uint32_t controllerOffset;  // 128 default controller values; 0: the built-in set
    uint32_t unused44;
    uint32_t sampleCount;
    uint32_t instrumentCount;
    uint32_t presetCount;
    // Then: {u32 id; u32 offset} per sequence, u32 offsets of the
    // instruments, of the presets, and the sample records.
};
static_assert(sizeof(MusicBankHeader) == 60);
static_assert(offsetof(MusicBankHeader, reverbLevel) == 12);
static_assert(offsetof(MusicBankHeader, sequenceCount) == 24);
static_assert(offsetof(MusicBankHeader, sampleCount) == 48);
static_assert(offsetof(MusicBankHeader, presetCount) == 56);

struct MusicSequenceEntry {
    uint32_t id;
    uint32_t offset;
};

struct MusicSampleRecord {
    uint8_t lead[20];
    uint32_t dataOffset;  // into the ".sam" data
    uint32_t loopStart;   // samples
    uint32_t size;        // 16-bit units
    uint32_t loopEnd;     // samples; a one-shot has both loop points 0
    uint32_t rate;
    uint32_t pitch;  // bits 0-7 fine correction (1/256 semitone), 8-15 root key
    uint32_t unused;
    uint32_t driverSample;  // not used: the built sample lives beside the bank
};
static_assert(sizeof(MusicSampleRecord) == 52);

struct MusicPresetZone {
    uint8_t keyLow, keyHigh, velocityLow, velocityHigh;
    uint32_t instrument;
    uint32_t unused;
};
static_assert(sizeof(MusicPresetZone) == 12);

struct MusicPreset {
    char name[20];
    uint8_t bank;
    uint8_t pad21[3];
    uint8_t program;
    uint8_t pad25[3];
    uint32_t zoneCount;
    uint32_t unused32;
    // zones follow
};
static_assert(sizeof(MusicPreset) == 36);

struct MusicInstrumentZone {
    int32_t tuning;  // 1/256 semitone
    int32_t route;   // percent
    float pan;
    int32_t holdKeyScale;
    int32_t decayKeyScale;
    float delay, attack, hold, decay, sustain, release;
    float attenuation;  // x 0.375 dB
    float vibratoDelay, vibratoRate, vibratoDepth;
    int32_t rootKey;  // above 127: the sample's
    uint8_t keyLow, keyHigh, velocityLow, velocityHigh;
    uint32_t sample;
    float priority;
    float modDelay, modAttack, modHold, modDecay, modSustain, modRelease, modToPitch;
};
static_assert(sizeof(MusicInstrumentZone) == 104);
static_assert(offsetof(MusicInstrumentZone, keyLow) == 64);
static_assert(offsetof(MusicInstrumentZone, modToPitch) == 100);

struct MusicInstrument {
    char name[20];
    uint32_t zoneCount;
    // zones follow
};
static_assert(sizeof(MusicInstrument) == 24);

struct MusicSequenceHeader {
    uint32_t magic;
    uint32_t tempo;  // microseconds per beat
    uint16_t ticksPerBeat;
    uint16_t unused10, unused12;
    uint16_t trackCount;
    // u32 track offsets from the sequence's start follow
};
static_assert(sizeof(MusicSequenceHeader) == 16);

// A stream track: one or two channels of the music's ".mul" stream (the
// tracks take the stream's channels in order). The bank holds the starting
// values; the music keeps its own copy to ramp.
struct MusicStreamTrackRecord {
    uint32_t channels;  // 1 or 2
    int32_t group;      // volume group index; 0: the music-stream group
    float volume;
    float ramped, rampTarget, rampRate, rampTime;  // volume ramp (rate per second)
    uint32_t rampRunning;
    float fade, fadeRate;  // fadeRate: the fall per advance
    float pan, panTarget, panRate, panTime;
    uint32_t panRunning;
    float beatMs;  // the beat length of its ramps
    uint8_t unused64[16];
};
static_assert(sizeof(MusicStreamTrackRecord) == 80);
static_assert(offsetof(MusicStreamTrackRecord, fade) == 32);
static_assert(offsetof(MusicStreamTrackRecord, beatMs) == 60);

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/music/music_format.h"

// The data kit's music: a bank (".mus") and its sample file (".sam") from
// synthesised samples, instruments, presets and sequences written in a small
// text form. A sequence's tracks are separated by '|'; a track's events by
// ';', each "<delta ticks> <what> <numbers>":
//   on C K V, off C K, ctl C N V, prog C P, bend C B (-8192..8191),
//   meta CODE ARGS..., end (meta 68)
// (stream tracks: meta 96 T VOLUME, 97 T PAN, 98 T BEATS VOLUME, 99 T BEATS
// PAN, 100 T B2 B1 B0, 101 T ID, 102 and 103 in 32nds of a beat, 104 T)
// and "label N" (no delta) marks the position of the next event as label N.

struct MusicSampleDesc {
    std::vector<int16_t> pcm;
    uint32_t rate = 22050;
    int32_t rootKey = 60;
    uint32_t loopStart = 0, loopEnd = 0;  // samples; both 0: a one-shot
};

struct MusicPresetDesc {
    uint8_t bank = 0, program = 0;
    std::vector<MusicPresetZone> zones;
};

struct MusicSequenceDesc {
    uint32_t id = 0;
    uint32_t tempo = 500000;  // microseconds per beat
    uint16_t ticksPerBeat = 96;
    std::string text;
};

// A stream track over one or two channels of the music's ".mul" (the
// tracks take its channels in order).
struct MusicStreamTrackDesc {
    uint32_t channels = 2;
    int32_t group = 0;  // 0: the music-stream group
    float volume = 1.0f;
    float pan = 0.5f;
    float beatMs = 500.0f;
};

struct MusicBankDesc {
    std::vector<MusicSequenceDesc> sequences;
    std::vector<MusicStreamTrackDesc> streamTracks;
    int32_t reverbLevel = 0;
    int32_t reverbPreset = -1;  // none
    std::vector<std::vector<MusicInstrumentZone>> instruments;
    std::vector<MusicPresetDesc> presets;
    std::vector<MusicSampleDesc> samples;
};

struct MusicFiles {
    std::vector<uint8_t> bank, samples;
};

MusicFiles AUDIOKIT_MusicFiles(const MusicBankDesc& desc);
// An instrument zone over every key and velocity playing the sample, with
// an instant attack, full sustain and the release time given.
MusicInstrumentZone AUDIOKIT_MusicZone(uint32_t sample, float release = 0.2f);

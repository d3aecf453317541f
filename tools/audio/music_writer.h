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

struct MusicBankDesc {
    std::vector<MusicSequenceDesc> sequences;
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

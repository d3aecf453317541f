#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_records.h"
#include "tools/resources/resource_writer.h"
#include "tools/units/object_writer.h"

// The data kit's sounds: an ADPCM encoder for the game's variant of the
// format, synthesised samples, sound-bank sections, sound records of every
// type and the sound information object. Every sound is made here.

// Encodes PCM into 36-byte blocks of 64 samples (the last block is padded
// with its last sample). Each block's codes are chosen one at a time against
// the game's own decoding, from the start index that fits the block best.
std::vector<uint8_t> AUDIOKIT_EncodeAdpcm(const std::vector<int16_t>& pcm);

// A sine tone of `samples` samples at the rate, amplitude 0 to 1.
std::vector<int16_t> AUDIOKIT_Tone(float hz, uint32_t samples, uint32_t rate, float amplitude);
// A short tick: a high tone dying away within 60 ms, at most kTickPeak. The
// pendulum ticks 20 times a second, each tick still sounding as the next
// starts, over the hall's wind: at a third of full scale the sum keeps its
// headroom.
constexpr double kTickPeak = 11000.0;
std::vector<int16_t> AUDIOKIT_Tick(uint32_t rate);

// A sound-bank section: its header and the ADPCM data.
ResourceSection AUDIOKIT_BankSection(uint32_t bankId, uint32_t sampleRate, const std::vector<uint8_t>& adpcm,
                                     uint32_t loopStart = 0, uint32_t loopEnd = 0);

// A sample record of the bank at full volume, centred, sounding at once and
// holding its level (no attack, full sustain with the longest fade), range 0.
SoundRecord AUDIOKIT_SampleRecord(uint32_t bank);
// A record's DTP section (type 7) with the sound id. A stream record's name
// goes behind the record and is pointed at by a relocation, for which the
// section's index in its file is needed.
ResourceSection AUDIOKIT_RecordSection(uint32_t soundId, const SoundRecord& record);
ResourceSection AUDIOKIT_StreamRecordSection(uint32_t soundId, SoundRecord record, const std::string& name,
                                             uint16_t ownIndex);
// A choice (types 2 to 4): pairs of an id and its weight, key or value.
ResourceSection AUDIOKIT_ChoiceSection(uint32_t soundId, SoundRecordType type,
                                       const std::vector<std::pair<uint32_t, int32_t>>& pairs);

// The sound information. The default: a root (0) with music (1), effects
// (2) and voice (3) below it, music streams (4) below music, the default
// group (5) below effects and cinematic streams (6) below the root; the
// first mute list holds effects, the second voice.
struct SoundInfoDesc {
    std::vector<SoundGroupData> groups = {{1.0f, 0.0f, 0, -1}, {1.0f, 0.0f, 0, 0}, {1.0f, 0.0f, 0, 0},
                                          {1.0f, 0.0f, 0, 0},  {1.0f, 0.0f, 0, 1}, {1.0f, 0.0f, 0, 2},
                                          {1.0f, 0.0f, 0, 0}};
    std::vector<int32_t> mutes[2] = {{2}, {3}};
    int32_t specialGroups[SOUNDGROUP_SPECIAL_COUNT] = {1, 2, 3, 4, 5, 6};
    int32_t countdownSound = 0;
    int32_t menuMoveSound = 0;
    // Counts written larger than the tables (damaged data).
    uint32_t extraGroupCount = 0;
};
std::vector<uint8_t> AUDIOKIT_SoundInfoBytes(const SoundInfoDesc& desc);
ObjectDesc SOUNDINFO_Object(int32_t id, const SoundInfoDesc& desc = {}, bool persistent = true);

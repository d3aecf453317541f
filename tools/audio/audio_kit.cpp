/*
 * Makes sound data in the engine's formats: test waves, ADPCM blocks, and the sections and tables
 * that hold them. A wave goes through AUDIOKIT_EncodeAdpcm and then into a bank section, and a
 * sound record refers to that bank by its id. The encoder repeats the decoder's arithmetic,
 * including its saturation, so that it measures the error of what will be heard. The functions
 * share no state and depend on each other just through the values passed between them.
 */
#include "tools/audio/audio_kit.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "audio/driver/adpcm.h"
#include "tools/units/section_builder.h"
#include "world/units/object_format.h"

namespace {

// A block is 4 header bytes and 32 bytes of 4-bit codes. Its first sample is stored whole in the
// header.
constexpr int32_t kBlockSamples = 64;
constexpr int32_t kBlockBytes = 36;

int32_t Sat(int32_t v) {
    return v > 32767 ? 32767 : v < -32768 ? -32768 : v;
}

// Lane `lane` of a group of four whose lane values (lane 0 already holding
// the previous sample) are v, as the saturating prefix sums give it.
int32_t Lane(const int32_t* v, int32_t lane) {
    // Clamped sums depend on their grouping. For lane 2 with v = -20000, 20000, 20000, the pair
    // clamps to 32767 and the result is 12767, where a running sum would give 20000. These
    // groupings must match the decoder's.
    switch (lane) {
        case 0:
            return v[0];
        case 1:
            return Sat(v[1] + v[0]);
        case 2:
            return Sat(Sat(v[2] + v[1]) + v[0]);
        default:
            return Sat(Sat(v[3] + v[2]) + Sat(v[1] + v[0]));
    }
}

// codes[0] stays unused, since sample 0 needs no code. The error is the sum of squared differences
// from the input.
struct BlockCodes {
    uint8_t codes[kBlockSamples];
    int64_t error;
    int32_t endIndex;
};

// Gives up, with an error of at least `limit`, once the block's error
// reaches it: such a start cannot beat the best one found before it.
BlockCodes EncodeFrom(const int16_t* pcm, int32_t startIndex, int64_t limit) {
    // Greedy: each sample takes the code that lands nearest to it, given the codes chosen before.
    // Working from decoded values and not from the input keeps errors from building up unseen.
    BlockCodes out{};
    int32_t index = startIndex;
    // The first group already has its lane 0, the header's sample, so it needs three codes where
    // later groups need four.
    int32_t lanes[4] = {pcm[0], 0, 0, 0};
    int32_t previous = pcm[0];
    for (int32_t k = 1; k < kBlockSamples; ++k) {
        const int32_t lane = k % 4;
        if (lane == 0) lanes[0] = 0;
        int32_t best = 0;
        int64_t bestError = INT64_MAX;
        for (int32_t code = 0; code < 16; ++code) {
            lanes[lane] = ADPCM_Difference(uint32_t(code), index) + (lane == 0 ? previous : 0);
            if (lane == 0) lanes[0] = Sat(lanes[0]);
            const int64_t e = int64_t(Lane(lanes, lane)) - pcm[k];
            // On a tie the lower code wins, which keeps the output repeatable.
            if (e * e < bestError) {
                bestError = e * e;
                best = code;
            }
        }
        // The trial loop leaves the lane holding the value of code 15, so the chosen code has to
        // be applied again.
        lanes[lane] = ADPCM_Difference(uint32_t(best), index) + (lane == 0 ? previous : 0);
        if (lane == 0) lanes[0] = Sat(lanes[0]);
        // The next group builds on this group's last decoded sample.
        if (lane == 3) previous = Lane(lanes, 3);
        out.codes[k] = uint8_t(best);
        out.error += bestError;
        if (out.error >= limit) return out;
        // The index moves after the sample is settled, so all 16 trials of a sample share one step
        // size.
        index = ADPCM_NextIndex(index, uint32_t(best));
    }
    out.endIndex = index;
    return out;
}

// Overwrites bytes that must already exist; it does not grow the vector.
void PutLE(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace

// Blocks are encoded independently, each header carrying its own first sample and start index. 65
// samples make 2 blocks, or 72 bytes.
std::vector<uint8_t> AUDIOKIT_EncodeAdpcm(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> out;
    if (pcm.empty()) return out;
    const size_t blocks = (pcm.size() + kBlockSamples - 1) / kBlockSamples;
    out.resize(blocks * kBlockBytes);
    for (size_t b = 0; b < blocks; ++b) {
        int16_t block[kBlockSamples];
        for (int32_t k = 0; k < kBlockSamples; ++k) {
            const size_t at = b * kBlockSamples + size_t(k);
            // The last block is filled by repeating the final sample, which avoids a jump after
            // the sound's end.
            block[k] = pcm[at < pcm.size() ? at : pcm.size() - 1];
        }
        BlockCodes best{};
        int32_t bestIndex = 0;
        best.error = INT64_MAX;
        // Tries each start index in full or until it falls behind. The first has no real limit to
        // meet, so there is a result to beat from then on.
        for (int32_t start = 0; start <= kAdpcmLastIndex; ++start) {
            const BlockCodes tried = EncodeFrom(block, start, best.error);
            if (tried.error < best.error) {
                best = tried;
                bestIndex = start;
            }
        }
        uint8_t* p = out.data() + b * kBlockBytes;
        memcpy(p, &block[0], 2);
        p[2] = uint8_t(bestIndex);
        p[3] = 0;
        // Odd samples take the high half of a byte: sample 1 goes to the top of byte 4 and sample
        // 2 to the bottom of byte 5. The OR relies on the resize having zeroed the block.
        for (int32_t k = 1; k < kBlockSamples; ++k) p[4 + k / 2] |= uint8_t(best.codes[k] << (k & 1 ? 4 : 0));
    }
    return out;
}

// The amplitude must lie within -1 to 1 for the samples to fit 16 bits, and the rate must not be
// 0. The wave starts at phase 0.
std::vector<int16_t> AUDIOKIT_Tone(float hz, uint32_t samples, uint32_t rate, float amplitude) {
    std::vector<int16_t> out(samples);
    for (uint32_t k = 0; k < samples; ++k)
        out[k] = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * hz * double(k) / double(rate))));
    return out;
}

std::vector<int16_t> AUDIOKIT_Tick(uint32_t rate) {
    // 60 ms of sound: 2646 samples at a rate of 44100.
    const uint32_t samples = rate * 60 / 1000;
    std::vector<int16_t> out(samples);
    for (uint32_t k = 0; k < samples; ++k) {
        const double t = double(k) / double(rate);
        // Falls to about 0.0045 of the peak by the end (exp(-5.4)), so the cut there is barely
        // audible.
        const double envelope = std::exp(-t * 90.0);
        out[k] = int16_t(std::lround(kTickPeak * envelope * std::sin(2.0 * M_PI * 2200.0 * t)));
    }
    return out;
}

ResourceSection AUDIOKIT_BankSection(uint32_t bankId, uint32_t sampleRate, const std::vector<uint8_t>& adpcm,
                                     uint32_t loopStart, uint32_t loopEnd) {
    ResourceSection section;
    section.type = SECTIONTYPE_SOUNDBANK;
    section.id = bankId;
    // The resize zeroes the whole header, so any field not set below is 0. The ADPCM bytes follow
    // directly after it.
    section.data.resize(sizeof(SoundBankHeader));
    PutLE(&section.data, 0, sampleRate);
    PutLE(&section.data, 4, loopStart);
    PutLE(&section.data, 8, loopEnd);
    section.data.insert(section.data.end(), adpcm.begin(), adpcm.end());
    return section;
}

// A plain sample sound. Its bank must equal the id given to AUDIOKIT_BankSection, and fields not
// set here stay 0.
SoundRecord AUDIOKIT_SampleRecord(uint32_t bank) {
    SoundRecord r{};
    r.type = SOUNDREC_SAMPLE;
    r.bank = bank;
    r.priority = 100;
    r.volume = 127;
    r.pitchFactor = 1.0f;
    r.decay = 0xF0;        // sustain at full level
    r.sustainFade = 0x7F;  // the longest fade: hours
    r.release = 0;
    r.pan = 64;
    return r;
}

// Copies the record byte for byte, so its layout in memory is the layout in the section.
ResourceSection AUDIOKIT_RecordSection(uint32_t soundId, const SoundRecord& record) {
    ResourceSection section;
    section.type = SECTIONTYPE_DTPDATA;
    section.id = soundId;
    section.data.resize(sizeof record);
    memcpy(section.data.data(), &record, sizeof record);
    return section;
}

ResourceSection AUDIOKIT_StreamRecordSection(uint32_t soundId, SoundRecord record, const std::string& name,
                                             uint16_t ownIndex) {
    record.type = SOUNDREC_STREAM;
    // The name is stored right behind the record, so its offset in the section equals the record's
    // size. The relocation below marks this field as a pointer, and ownIndex must be this
    // section's own index.
    record.name.SetRaw(uint32_t(sizeof record));
    ResourceSection section = AUDIOKIT_RecordSection(soundId, record);
    section.data.insert(section.data.end(), name.begin(), name.end());
    section.data.push_back(0);
    section.relocations.push_back(RESOURCE_SectionPointer(offsetof(SoundRecord, name), ownIndex));
    return section;
}

ResourceSection AUDIOKIT_ChoiceSection(uint32_t soundId, SoundRecordType type,
                                       const std::vector<std::pair<uint32_t, int32_t>>& pairs) {
    ResourceSection section;
    section.type = SECTIONTYPE_DTPDATA;
    section.id = soundId;
    // The type and the count take bytes 0 to 7, then come 8 bytes a pair: pair 1 has its first
    // value at 16 and its second at 20. Negative second values keep their bit pattern.
    section.PutWord(0, uint32_t(type));
    section.PutWord(4, uint32_t(pairs.size()));
    for (size_t k = 0; k < pairs.size(); ++k) {
        section.PutWord(uint32_t(8 + 8 * k), pairs[k].first);
        section.PutWord(uint32_t(12 + 8 * k), uint32_t(pairs[k].second));
    }
    return section;
}

// Lays out the header, the groups and then the two mute lists without gaps. Offsets count from the
// start of the block.
std::vector<uint8_t> AUDIOKIT_SoundInfoBytes(const SoundInfoDesc& desc) {
    SoundInfoHeader h{};
    // The extra count raises the stated number of groups without adding any group data.
    h.groupCount = uint32_t(desc.groups.size()) + desc.extraGroupCount;
    h.groupsOffset = sizeof h;
    uint32_t end = h.groupsOffset + uint32_t(desc.groups.size() * sizeof(SoundGroupData));
    for (int list = 0; list < 2; ++list) {
        h.muteCounts[list] = uint32_t(desc.mutes[list].size());
        // An empty list still gets an offset, the place where the next data would begin.
        h.muteOffsets[list] = end;
        end += uint32_t(desc.mutes[list].size() * 4);
    }
    memcpy(h.specialGroups, desc.specialGroups, sizeof h.specialGroups);
    h.countdownSound = desc.countdownSound;
    h.menuMoveSound = desc.menuMoveSound;
    std::vector<uint8_t> out(end);
    memcpy(out.data(), &h, sizeof h);
    // An empty vector may return a null pointer, which memcpy must not be given even for 0 bytes.
    if (!desc.groups.empty())
        memcpy(out.data() + h.groupsOffset, desc.groups.data(), desc.groups.size() * sizeof(SoundGroupData));
    for (int list = 0; list < 2; ++list)
        if (!desc.mutes[list].empty())
            memcpy(out.data() + h.muteOffsets[list], desc.mutes[list].data(), desc.mutes[list].size() * 4);
    return out;
}

ObjectDesc SOUNDINFO_Object(int32_t id, const SoundInfoDesc& desc, bool persistent) {
    ObjectDesc object;
    object.name = "globalsoundinfo";
    object.id = id;
    object.flags = persistent ? kObjectPersistent : 0;
    const std::vector<uint8_t> bytes = AUDIOKIT_SoundInfoBytes(desc);
    // Holds its own copy of the bytes, because it runs after this function has returned. It gives
    // back the offset of the block it placed.
    object.dataBlock = [bytes](SectionBuilder& b) {
        const uint32_t at = b.Reserve(uint32_t(bytes.size()), 16);
        memcpy(b.At(at), bytes.data(), bytes.size());
        return at;
    };
    return object;
}

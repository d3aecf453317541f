/*
 * Turns a description of music into a bank and a separate sample file. The bank grows front to
 * back: header, offset tables, sample records, instruments, presets, sequences, labels and stream
 * tracks. Tables are sized before their contents exist and filled in as each item is appended, so
 * a table's place must be fixed before anything is put behind it. Track compiles the text of one
 * track into MIDI-style events and notes label positions in a map that all sequences share.
 */
#include "tools/audio/music_writer.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tools/audio/audio_kit.h"

namespace {

// Overwrites four bytes that must already exist; the vector is not grown. This is how offsets get
// into tables reserved earlier.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    memcpy(out.data() + at, &v, 4);
}

// Writes a MIDI variable-length number: groups of seven bits, highest first, with the top bit set
// on all but the last byte. The groups are collected from the low end and then pushed in reverse.
// 200 becomes 81 48 in hex. Five bytes are enough for 32 bits.
void Var(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = uint8_t(v & 0x7F);
    while (v >>= 7) bytes[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) out.push_back(bytes[--n]);
}

// One track's bytes; labels are recorded relative to `trackStart` plus the
// track's own offset, resolved by the caller.
std::vector<uint8_t> Track(const std::string& text, std::map<uint32_t, uint32_t>* labels, uint32_t trackOffset) {
    std::vector<uint8_t> out;
    std::stringstream events(text);
    std::string event;
    while (std::getline(events, event, ';')) {
        std::stringstream in(event);
        std::string first;
        // Blank pieces are skipped, so a trailing ';' or a line break between events does no harm.
        if (!(in >> first)) continue;
        // The position is counted from the start of the sequence, because trackOffset is, and it
        // falls on the next event's delta. Using a number again, even in another sequence,
        // replaces the earlier position.
        if (first == "label") {
            uint32_t n;
            in >> n;
            (*labels)[n] = trackOffset + uint32_t(out.size());
            continue;
        }
        Var(out, uint32_t(std::strtoul(first.c_str(), nullptr, 10)));
        std::string what;
        in >> what;
        std::vector<long> a;
        long v;
        while (in >> v) a.push_back(v);
        // Numbers left out of the text read as 0.
        auto at = [&](size_t i) { return i < a.size() ? a[i] : 0; };
        if (what == "on") {
            out.insert(out.end(), {uint8_t(0x90 | at(0)), uint8_t(at(1)), uint8_t(at(2))});
        } else if (what == "off") {
            out.insert(out.end(), {uint8_t(0x80 | at(0)), uint8_t(at(1)), 0});
        } else if (what == "ctl") {
            out.insert(out.end(), {uint8_t(0xB0 | at(0)), uint8_t(at(1)), uint8_t(at(2))});
        } else if (what == "prog") {
            out.insert(out.end(), {uint8_t(0xC0 | at(0)), uint8_t(at(1))});
        } else if (what == "bend") {
            // Moves the bend to 0..16383 and splits it into two seven-bit halves, low half first:
            // 0 gives 8192, sent as 0 and 64, and 8191 gives 127 and 127.
            const long b = at(1) + 8192;
            out.insert(out.end(), {uint8_t(0xE0 | at(0)), uint8_t(b & 0x7F), uint8_t(b >> 7 & 0x7F)});
        } else if (what == "meta") {
            // The length byte does not count the code itself: "meta 96 0 100" becomes FF 60 02 00
            // 64 in hex. It is a single byte, so at most 255 arguments fit.
            out.insert(out.end(), {0xFF, uint8_t(at(0)), uint8_t(a.empty() ? 0 : a.size() - 1)});
            for (size_t i = 1; i < a.size(); ++i) out.push_back(uint8_t(a[i]));
        } else if (what == "end") {
            out.insert(out.end(), {0xFF, 68, 0});
        } else {
            // An event with a delta and nothing after it ends up here too, with an empty name.
            throw std::runtime_error("music text: unknown event " + what);
        }
    }
    return out;
}

}  // namespace

MusicInstrumentZone AUDIOKIT_MusicZone(uint32_t sample, float release) {
    MusicInstrumentZone z{};
    z.pan = 0.5f;
    z.hold = 0.0f;
    z.decay = 1.0f;
    z.sustain = 100.0f;
    z.release = release;
    z.rootKey = 255;
    z.keyLow = 0;
    z.keyHigh = 127;
    z.velocityLow = 0;
    z.velocityHigh = 127;
    z.sample = sample;
    z.priority = 0.5f;
    z.modSustain = 0.0f;
    return z;
}

MusicFiles AUDIOKIT_MusicFiles(const MusicBankDesc& desc) {
    MusicFiles files;
    std::vector<uint8_t>& b = files.bank;
    // Only the header's space is taken now. It is copied in at the very end, once the offsets and
    // the total size are known.
    b.assign(sizeof(MusicBankHeader), 0);
    MusicBankHeader h{};
    h.magic = kMusicBankMagic;
    h.version = kMusicBankVersion;
    h.reverbLevel = desc.reverbLevel;
    h.reverbPreset = desc.reverbPreset;
    h.sequenceCount = uint32_t(desc.sequences.size());
    h.instrumentCount = uint32_t(desc.instruments.size());
    h.presetCount = uint32_t(desc.presets.size());
    h.sampleCount = uint32_t(desc.samples.size());
    const size_t sequenceTable = b.size();
    // Eight bytes per sequence (id and offset), then four per instrument and four per preset: 2
    // sequences, 3 instruments and 1 preset take 32 bytes.
    b.resize(b.size() + 8 * desc.sequences.size() + 4 * (desc.instruments.size() + desc.presets.size()));
    const size_t sampleTable = b.size();
    b.resize(b.size() + 52 * desc.samples.size());
    // Samples.
    for (size_t i = 0; i < desc.samples.size(); ++i) {
        const MusicSampleDesc& s = desc.samples[i];
        std::vector<uint8_t> adpcm = AUDIOKIT_EncodeAdpcm(s.pcm);
        MusicSampleRecord r{};
        r.dataOffset = uint32_t(files.samples.size());
        // Counted in units of two bytes, so one 36-byte block gives 18. Padding added to the
        // sample file afterwards is not included.
        r.size = uint32_t(adpcm.size() / 2);
        r.loopStart = s.loopStart;
        r.loopEnd = s.loopEnd;
        r.rate = s.rate;
        r.pitch = uint32_t(s.rootKey) << 8;
        // The stride of 52 has to match the record's size; a larger record would run into the next
        // one.
        memcpy(b.data() + sampleTable + 52 * i, &r, sizeof r);
        files.samples.insert(files.samples.end(), adpcm.begin(), adpcm.end());
        while (files.samples.size() % 4) files.samples.push_back(0);
    }
    // Instruments and presets.
    for (size_t i = 0; i < desc.instruments.size(); ++i) {
        // The table entry is written before the instrument is appended, while the bank's size is
        // still the instrument's offset.
        Put32(b, sequenceTable + 8 * desc.sequences.size() + 4 * i, uint32_t(b.size()));
        MusicInstrument inst{};
        inst.zoneCount = uint32_t(desc.instruments[i].size());
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&inst), reinterpret_cast<uint8_t*>(&inst) + sizeof inst);
        for (const MusicInstrumentZone& z : desc.instruments[i])
            b.insert(b.end(), reinterpret_cast<const uint8_t*>(&z), reinterpret_cast<const uint8_t*>(&z) + sizeof z);
    }
    for (size_t i = 0; i < desc.presets.size(); ++i) {
        Put32(b, sequenceTable + 8 * desc.sequences.size() + 4 * (desc.instruments.size() + i), uint32_t(b.size()));
        MusicPreset p{};
        p.bank = desc.presets[i].bank;
        p.program = desc.presets[i].program;
        p.zoneCount = uint32_t(desc.presets[i].zones.size());
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&p), reinterpret_cast<uint8_t*>(&p) + sizeof p);
        for (const MusicPresetZone& z : desc.presets[i].zones)
            b.insert(b.end(), reinterpret_cast<const uint8_t*>(&z), reinterpret_cast<const uint8_t*>(&z) + sizeof z);
    }
    // Sequences.
    std::map<uint32_t, uint32_t> labels;
    for (size_t i = 0; i < desc.sequences.size(); ++i) {
        const MusicSequenceDesc& d = desc.sequences[i];
        std::vector<std::string> tracks;
        std::stringstream in(d.text);
        std::string t;
        while (std::getline(in, t, '|')) tracks.push_back(t);
        const uint32_t base = uint32_t(b.size());
        Put32(b, sequenceTable + 8 * i, d.id);
        Put32(b, sequenceTable + 8 * i + 4, base);
        MusicSequenceHeader sh{};
        sh.magic = kMusicSequenceMagic;
        sh.tempo = d.tempo;
        sh.ticksPerBeat = d.ticksPerBeat;
        sh.trackCount = uint16_t(tracks.size());
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&sh), reinterpret_cast<uint8_t*>(&sh) + sizeof sh);
        const size_t offsets = b.size();
        // Room for the track offsets comes before the first track. They count from the sequence's
        // header, unlike the sequence table's, which count from the start of the bank.
        b.resize(b.size() + 4 * tracks.size());
        for (size_t k = 0; k < tracks.size(); ++k) {
            const uint32_t at = uint32_t(b.size()) - base;
            Put32(b, offsets + 4 * k, at);
            const std::vector<uint8_t> bytes = Track(tracks[k], &labels, at);
            b.insert(b.end(), bytes.begin(), bytes.end());
        }
    }
    h.labelOffset = uint32_t(b.size());
    // The table is indexed by label number, so it reaches to the highest one: labels 0 and 3 give
    // 4 entries, with 1 and 2 left at 0.
    h.labelCount = labels.empty() ? 0 : labels.rbegin()->first + 1;
    b.resize(b.size() + 4 * h.labelCount);
    for (const auto& [n, at] : labels) Put32(b, h.labelOffset + 4 * n, at);
    while (b.size() % 4) b.push_back(0);
    h.streamTrackOffset = uint32_t(b.size());
    h.streamTrackCount = uint32_t(desc.streamTracks.size());
    for (const MusicStreamTrackDesc& t : desc.streamTracks) {
        MusicStreamTrackRecord r{};
        r.channels = t.channels;
        r.group = t.group;
        r.volume = t.volume;
        r.ramped = 1.0f;
        r.fade = 1.0f;
        r.pan = t.pan;
        r.beatMs = t.beatMs;
        b.insert(b.end(), reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r);
    }
    // Must come after the last append, or the size would fall short of the bank.
    h.size = uint32_t(b.size());
    memcpy(b.data(), &h, sizeof h);
    return files;
}

/*
 * Makes texture sections, and lays out lists of texture words and animations inside a section that
 * is being built. For a texture section the texels are encoded first and the header is made
 * afterwards, from a description that already carries the encoding's flag. The list functions
 * share one pattern: they reserve the whole room in the caller's builder, fill it and answer its
 * offset. Links between parts are set with Point, plain values with the Put methods.
 */
#include "tools/render/texture_writer.h"

#include <cstddef>
#include <cstring>

#include "render/port/texture_anim.h"
#include "render/port/texture_slots.h"
#include "tools/units/section_builder.h"
#include "world/units/texture_words.h"

namespace {

// The low byte goes first whatever the host: 0x11223344 becomes 44 33 22 11.
void PutWord(std::vector<uint8_t>* out, uint32_t word) {
    for (int b = 0; b < 4; ++b) out->push_back(uint8_t(word >> (8 * b)));
}

// One to three bytes left over at the end are dropped.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Adding 127 before the division rounds to the nearest step: 255 gives 127, 128 gives 64 and 1
// gives 0.
uint32_t Quantise7(uint32_t channel) {
    return (channel * 127 + 127) / 255;
}

}  // namespace

// The header stores the levels beyond the first, so one level is written as 0 and levels must be
// at least 1.
TextureBlockHeader TEXKIT_Header(const TextureDesc& d) {
    return TextureBlockHeader{kTextureBlockMagic,    d.format, 4, 0, d.width, d.height, 32,
                              uint8_t(d.levels - 1), d.flags};
}

// The texels are not measured against the width, height and levels in the header; the caller has
// to give the right number.
std::vector<uint8_t> TEXKIT_Block(const TextureDesc& desc) {
    const TextureBlockHeader header = TEXKIT_Header(desc);
    std::vector<uint8_t> out(sizeof header + desc.texels.size());
    memcpy(out.data(), &header, sizeof header);
    if (!desc.texels.empty()) memcpy(out.data() + sizeof header, desc.texels.data(), desc.texels.size());
    return out;
}

ResourceSection TEXKIT_Section(uint32_t id, const TextureDesc& desc, TexelEncoding encoding) {
    // The flag and the encoded texels go into a copy, so the caller's description stays plain and
    // can be used again with another encoding.
    TextureDesc d = desc;
    std::vector<uint8_t> texels = desc.texels;
    if (encoding == TEXENC_RUN_LENGTH) {
        d.flags |= kTexelsRunLength;
        texels = TEXKIT_EncodeRunLength(Words(desc.texels));
    } else if (encoding == TEXENC_SPREAD7) {
        d.flags |= kTexelsSpread7;
        texels = TEXKIT_EncodeSpread7(Words(desc.texels));
    }
    d.texels = texels;
    ResourceSection section;
    section.type = SECTIONTYPE_TEXTURE;
    section.id = id;
    section.data = TEXKIT_Block(d);
    return section;
}

// The pattern function decides the size of each level, halving down to 1. A 4 by 2 texture with
// three levels gets 8 + 2 + 1 = 11 texels, or 44 bytes.
std::vector<uint8_t> TEXKIT_SolidTexels(uint16_t width, uint16_t height, uint8_t levels, uint32_t colour) {
    return TEXKIT_PatternTexels(width, height, levels, [colour](uint32_t, uint32_t, uint32_t) { return colour; });
}

std::vector<uint8_t> TEXKIT_EncodeRunLength(const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < texels.size();) {
        size_t run = 1;
        while (i + run < texels.size() && texels[i + run] == texels[i]) ++run;
        // A run costs three words, so it pays only above three texels and breaks even at three. A
        // texel equal to the marker must be written as a run even when alone, or it would read as
        // the start of one. For example, A A A A B becomes marker, A, 4, B.
        if (run >= 3 || texels[i] == kTexelRunMarker) {
            PutWord(&out, kTexelRunMarker);
            PutWord(&out, texels[i]);
            PutWord(&out, uint32_t(run));
        } else {
            for (size_t k = 0; k < run; ++k) PutWord(&out, texels[i]);
        }
        i += run;
    }
    return out;
}

std::vector<uint8_t> TEXKIT_EncodeSpread7(const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < texels.size();) {
        size_t run = 1;
        while (run < 16 && i + run < texels.size() && texels[i + run] == texels[i]) ++run;
        // The run less one fits in four bits, one in each channel's low bit. A run of 6 stores 5,
        // which sets the low bits of bytes 0 and 2. Twenty equal texels become a run of 16 and one
        // of 4.
        const uint32_t extra = uint32_t(run - 1);
        for (int b = 0; b < 4; ++b) {
            const uint32_t channel = Quantise7((texels[i] >> (8 * b)) & 0xFF);
            out.push_back(uint8_t(channel << 1 | ((extra >> b) & 1)));
        }
        i += run;
    }
    return out;
}

// The way back rounds down, so some values shift: 3 becomes step 1 and returns as 2, while 0 and
// 255 return unchanged.
uint32_t TEXKIT_Spread7Channel(uint32_t channel) {
    return Quantise7(channel) * 255 / 127;
}

// Each group is its size followed by its words. Groups {a, b} and {c} take 1 + 3 + 2 = 6 words: 2,
// 2, a, b, 1, c. An empty group still writes its 0.
uint32_t TEXKIT_PutGrouped(SectionBuilder& b, const std::vector<std::vector<uint32_t>>& groups) {
    uint32_t words = 1;
    for (const std::vector<uint32_t>& group : groups) words += 1 + uint32_t(group.size());
    const uint32_t list = b.Reserve(4 * words, 4);
    uint32_t at = list;
    b.PutWord(at, uint32_t(groups.size()));
    for (const std::vector<uint32_t>& group : groups) {
        // Stepping before each write leaves the offset on the last word written.
        b.PutWord(at += 4, uint32_t(group.size()));
        for (uint32_t word : group) b.PutWord(at += 4, word);
    }
    return list;
}

uint32_t TEXKIT_PutModelNodes(SectionBuilder& b, const std::vector<uint32_t>& words) {
    // Room for one node more than there are words; that last node is not filled in and ends the
    // list.
    const uint32_t nodes = b.Reserve(uint32_t(sizeof(ModelTextureNode) * (words.size() + 1)), 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t at = nodes + uint32_t(i * sizeof(ModelTextureNode));
        b.PutHalf(at + offsetof(ModelTextureNode, tag), 1);
        b.PutWord(at + offsetof(ModelTextureNode, word), words[i]);
    }
    return nodes;
}

uint32_t TEXKIT_PutGroupList(SectionBuilder& b, const std::vector<uint32_t>& words) {
    const uint32_t list = b.Reserve(uint32_t(4 + sizeof(GroupTextureEntry) * words.size()), 4);
    b.PutWord(list, uint32_t(words.size()));
    // Entries are spaced by their full size; only the word at the start of each is set.
    for (size_t i = 0; i < words.size(); ++i) b.PutWord(list + 4 + uint32_t(i * sizeof(GroupTextureEntry)), words[i]);
    return list;
}

uint32_t TEXKIT_PutTerrainRecords(SectionBuilder& b, const std::vector<std::vector<std::vector<uint32_t>>>& records) {
    const uint32_t table = b.Reserve(uint32_t(sizeof(TerrainTextureRecord) * records.size()), 16);
    for (size_t r = 0; r < records.size(); ++r) {
        // A record has room for three chains, so further ones are ignored.
        for (size_t c = 0; c < records[r].size() && c < 3; ++c) {
            const std::vector<uint32_t>& words = records[r][c];
            // An empty chain gets no nodes and its pointer in the record is not set.
            if (words.empty()) continue;
            const uint32_t nodes = b.Reserve(uint32_t(sizeof(TerrainTextureNode) * (words.size() + 1)), 4);
            for (size_t i = 0; i < words.size(); ++i) {
                const uint32_t at = nodes + uint32_t(i * sizeof(TerrainTextureNode));
                b.PutWord(at + offsetof(TerrainTextureNode, first), 1);
                b.PutWord(at + offsetof(TerrainTextureNode, word), words[i]);
            }
            b.Point(table + uint32_t(r * sizeof(TerrainTextureRecord) + offsetof(TerrainTextureRecord, chains) + 4 * c),
                    nodes);
        }
    }
    return table;
}

uint32_t TEXKIT_PutScrollList(SectionBuilder& b, const std::vector<KitTextureScroll>& scrolls) {
    const uint32_t list = b.Reserve(4 + sizeof(TextureScrollEntry) * uint32_t(scrolls.size()), 4);
    b.PutWord(list, uint32_t(scrolls.size()));
    for (size_t k = 0; k < scrolls.size(); ++k) {
        const uint32_t e = list + 4 + uint32_t(k) * sizeof(TextureScrollEntry);
        // The first word of an entry links to the next one; the last entry gets no link.
        if (k + 1 < scrolls.size()) b.Point(e, e + sizeof(TextureScrollEntry));
        b.PutFloat(e + offsetof(TextureScrollEntry, rate), scrolls[k].rate);
        b.PutWord(e + offsetof(TextureScrollEntry, steps), uint32_t(scrolls[k].steps));
        b.PutWord(e + offsetof(TextureScrollEntry, offset), uint32_t(scrolls[k].offset));
        b.Point(e + offsetof(TextureScrollEntry, target), scrolls[k].target);
    }
    return list;
}

uint32_t TEXKIT_PutFrameList(SectionBuilder& b, const std::vector<KitTextureFlip>& flips) {
    uint32_t bytes = 4;
    // Entries differ in length because each is followed directly by its own target pointers, so
    // the room is summed first.
    for (const KitTextureFlip& f : flips) bytes += sizeof(TextureFrameEntry) + 4 * uint32_t(f.targets.size());
    const uint32_t list = b.Reserve(bytes, 4);
    b.PutWord(list, uint32_t(flips.size()));
    uint32_t e = list + 4;
    for (const KitTextureFlip& f : flips) {
        // The frame words go into a block of their own, reserved after the whole list so that the
        // entries stay together.
        const uint32_t frames = b.Reserve(4 + 4 * uint32_t(f.frames.size()), 4);
        b.PutWord(frames, uint32_t(f.frames.size()));
        for (size_t k = 0; k < f.frames.size(); ++k) b.PutWord(frames + 4 + 4 * uint32_t(k), f.frames[k]);
        b.Point(e, frames);
        b.PutFloat(e + offsetof(TextureFrameEntry, rate), f.rate);
        b.PutFloat(e + offsetof(TextureFrameEntry, phase), f.phase);
        b.PutWord(e + offsetof(TextureFrameEntry, targetCount), uint32_t(f.targets.size()));
        for (size_t k = 0; k < f.targets.size(); ++k) b.Point(e + sizeof(TextureFrameEntry) + 4 * uint32_t(k), f.targets[k]);
        // An entry with two targets puts the next one 8 bytes beyond the fixed part.
        e += sizeof(TextureFrameEntry) + 4 * uint32_t(f.targets.size());
    }
    return list;
}

/*
 * Builds each format as a growing byte vector: space is added zeroed at the end, then filled in by
 * offset. A block is laid out as header, section table, mask bits and channel data, and the table
 * entries are filled in as each section's data begins. Flags, masks and channel data all follow
 * which channels of the desc are present, so the three must be kept in step.
 */
#include "tools/anim/anim_writer.h"

#include <cstring>

namespace {

// The Put helpers write over bytes that are already there, so the space must have been grown
// first. Copying by bytes lets an offset have any alignment.
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    memcpy(out.data() + at, &v, 2);
}
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    memcpy(out.data() + at, &v, 4);
}
void PutFloat(std::vector<uint8_t>& out, size_t at, float v) {
    memcpy(out.data() + at, &v, 4);
}
// Answers an offset and not a pointer, because later growth may move the bytes. Padding and unused
// fields rely on the zero fill.
size_t Grow(std::vector<uint8_t>& out, size_t bytes) {
    const size_t at = out.size();
    out.resize(at + bytes, 0);
    return at;
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Keys with spans of at most 255 frames: a longer span gets keys in between
// on the straight line.
std::vector<AnimKey> ShortSpans(const std::vector<AnimKey>& keys) {
    std::vector<AnimKey> out;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            // The last key is copied because adding to the vector may move its elements.
            const AnimKey a = out.back(), b = keys[i];
            // Keys at 0 and 600 get new ones at 255 and 510. The strict comparison keeps a span of
            // exactly 255 whole and never doubles the closing key. Keys that go backwards add
            // nothing here and are refused later by WriteChannel.
            for (int32_t f = a.frame + 255; f < b.frame; f += 255) {
                const float t = float(f - a.frame) / float(b.frame - a.frame);
                out.push_back({f, a.value + (b.value - a.value) * t});
            }
        }
        out.push_back(keys[i]);
    }
    return out;
}

// Given keys win over per-frame values. The checks come before any growth, so a refused channel
// adds no bytes.
bool WriteChannel(std::vector<uint8_t>& out, const AnimChannelDesc& channel, uint32_t frames, std::string* error) {
    if (!channel.keys.empty()) {
        const std::vector<AnimKey> keys = ShortSpans(channel.keys);
        if (keys[0].frame != 0) return Fail(error, "keys must start at frame 0");
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i].frame <= keys[i - 1].frame) return Fail(error, "keys must go forward");
        const uint32_t n = uint32_t(keys.size());
        // n keys have n - 1 spans of one byte each, padded to a multiple of four so that the
        // values stay aligned: 5 keys take 4 span bytes, 6 keys take 8.
        const size_t at = Grow(out, 4 + 4 * ((n + 2) / 4) + 4 * n);
        PutU16(out, at, kAnimChannelKeyed);
        PutU16(out, at + 2, uint16_t(n));
        for (uint32_t i = 0; i + 1 < n; ++i) out[at + 4 + i] = uint8_t(keys[i + 1].frame - keys[i].frame);
        const size_t values = at + 4 + 4 * ((n + 2) / 4);
        PutFloat(out, values, keys[0].value);
        // After the first value each key stores its change from the one before: values 1, 4, 2 are
        // written as 1, 3, -2.
        for (uint32_t i = 1; i < n; ++i) PutFloat(out, values + 4 * i, keys[i].value - keys[i - 1].value);
        return true;
    }
    const std::vector<float>& v = channel.perFrame;
    bool constant = v.size() == 1;
    if (!constant) {
        if (v.size() != frames) return Fail(error, "a per-frame channel needs one value per frame");
        constant = true;
        // Compares bits, not numbers: 0.0 and -0.0 count as different, and equal NaN patterns as
        // the same.
        for (float x : v) constant = constant && memcmp(&x, &v[0], 4) == 0;
    }
    if (constant) {
        const size_t at = Grow(out, 8);
        PutU16(out, at, kAnimChannelConstant);
        PutFloat(out, at + 4, v[0]);
        return true;
    }
    const size_t at = Grow(out, 4 + 4 * size_t(frames));
    PutU16(out, at, kAnimChannelPerFrame);
    for (uint32_t f = 0; f < frames; ++f) PutFloat(out, at + 4 + 4 * f, v[f]);
    return true;
}

// The mask bit stream: the flags byte, then the present arrays.
void WriteMasks(std::vector<uint8_t>& out, const AnimBlockDesc& desc, uint8_t flags) {
    const uint32_t segments = uint32_t(desc.segments.size());
    // Each array is rounded up to whole bytes: 5 segments need 15 bits and take 16. With all three
    // arrays the stream is 8 + 48 = 56 bits, which fills two 32-bit words.
    const uint32_t arrayBits = (3 * segments + 7) & ~7u;
    uint32_t bits = 8;
    for (int kind = 0; kind < 3; ++kind)
        if (flags & (1u << kind)) bits += arrayBits;
    const size_t at = Grow(out, 4 * ((bits + 31) / 32));
    out[at] = flags;
    uint32_t start = 8;
    for (int kind = 0; kind < 3; ++kind) {
        if (!(flags & (1u << kind))) continue;
        for (uint32_t s = 0; s < segments; ++s) {
            for (int axis = 0; axis < 3; ++axis) {
                if (!desc.segments[s].channels[3 * kind + axis]) continue;
                // Segment 2's y axis in the first array is bit 8 + 6 + 1 = 15, the top bit of byte
                // 1.
                const uint32_t bit = start + 3 * s + uint32_t(axis);
                out[at + bit / 8] |= uint8_t(1u << (bit % 8));
            }
        }
        // Only arrays that are written move the start on, so an absent kind leaves no gap.
        start += arrayBits;
    }
}

}  // namespace

std::vector<uint8_t> ANIMKIT_BuildBlock(const AnimBlockDesc& desc, std::string* error) {
    std::vector<uint8_t> out(sizeof(AnimHeader), 0);
    AnimHeader header{};
    memcpy(header.displacement, desc.displacement, sizeof header.displacement);
    memcpy(header.rotation, desc.rotation, sizeof header.rotation);
    header.frameCount = desc.frameCount;
    header.ticksPerFrame = desc.ticksPerFrame;
    header.segmentCount = uint8_t(desc.segments.size());
    header.sectionCount = uint8_t(desc.sectionFirstSegments.size());
    memcpy(out.data(), &header, sizeof header);

    // The table is reserved before its contents are known, as the masks and the channel data come
    // after it.
    const size_t table = Grow(out, 4 * desc.sectionFirstSegments.size());
    uint8_t flags = desc.forceAllMasks ? 7 : 0;
    // Channels 0 to 2 set bit 0 (rotation), 3 to 5 bit 1 (scale) and 6 to 8 bit 2 (translation).
    for (const AnimSegmentDesc& segment : desc.segments)
        for (int k = 0; k < 9; ++k)
            if (segment.channels[k]) flags |= uint8_t(1u << (k / 3));
    WriteMasks(out, desc, flags);

    const int32_t segments = int32_t(desc.segments.size());
    for (size_t n = 0; n < desc.sectionFirstSegments.size(); ++n) {
        const int32_t first = desc.sectionFirstSegments[n];
        const int32_t last = n + 1 < desc.sectionFirstSegments.size() ? desc.sectionFirstSegments[n + 1] : segments;
        const size_t entry = table + 4 * n;
        // The offset counts from the table entry itself, not from the block's start: an entry at
        // byte 80 with data at byte 120 holds 40.
        PutU32(out, entry, uint32_t(int32_t(out.size()) - int32_t(entry)));
        for (int32_t s = first; s < last && s < segments; ++s)
            for (const std::optional<AnimChannelDesc>& channel : desc.segments[size_t(s)].channels)
                if (channel && !WriteChannel(out, *channel, desc.frameCount, error)) return {};
    }
    return out;
}

std::vector<uint8_t> ANIMKIT_BuildEvents(const std::vector<AnimEventDesc>& events) {
    std::vector<uint8_t> out;
    for (const AnimEventDesc& e : events) {
        // The length in words includes the two fixed words and goes into the top four bits of the
        // first half word, which leaves room for at most 13 payload words. Three payload words
        // give 5, so 0x5000 before the flags.
        const uint32_t words = 2 + uint32_t(e.payload.size());
        const size_t at = Grow(out, 4 * words);
        const uint16_t word = uint16_t((e.kind & 3) | (e.disabled ? kAnimEventDisabled : 0) |
                                       (e.skipOnWrap ? kAnimEventSkipOnWrap : 0) | (e.when & kAnimEventWhenMask) |
                                       (e.dataSection ? kAnimEventDataSection : 0) | (words << 12));
        PutU16(out, at, word);
        PutU16(out, at + 2, uint16_t(e.frame));
        out[at + 4] = e.value;
        for (size_t i = 0; i < e.payload.size(); ++i) PutU32(out, at + 8 + 4 * i, e.payload[i]);
    }
    const size_t end = Grow(out, 4);
    PutU16(out, end, kAnimEventListEnd);
    return out;
}

AnimEntry ANIMKIT_Entry(const AnimEntryDesc& desc) {
    AnimEntry entry{};
    // Unused slots hold -1, since 0 could be taken for an animation number.
    for (int16_t& a : entry.anims) a = -1;
    for (size_t i = 0; i < desc.anims.size() && i < size_t(kAnimEntryMaxAnims); ++i) entry.anims[i] = desc.anims[i];
    entry.playMode = desc.playMode;
    entry.entryKind = desc.entryKind;
    entry.rootMode = desc.rootMode;
    entry.blendFrames = desc.blendFrames;
    entry.startFrame = desc.startFrame;
    entry.blendCurve = desc.blendCurve;
    entry.boneMask = desc.boneMask;
    entry.flags = desc.flags;
    return entry;
}

std::vector<BoneMask> ANIMKIT_BoneMask(const std::vector<AnimMaskRange>& ranges) {
    std::vector<BoneMask> out;
    for (const AnimMaskRange& r : ranges) out.push_back(BoneMask{r.weight, r.first, r.last});
    // The closing row is added even for an empty list, so the result always has at least one row.
    out.push_back(BoneMask{0.0f, -1, -1});
    return out;
}

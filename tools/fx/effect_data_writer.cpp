/*
 * Serialises object effect data into one stretch of a section. The sizes and offsets of the blocks
 * are summed first, then the whole stretch is reserved at once, and the fields are copied in at
 * fixed row offsets. Frame lists are written before the object-effect rows and the raw rows,
 * because both point at them through the offsets gathered in listAt. Blocks 5 and 6 mix typed and
 * raw rows, so their counts and raw start positions depend on both. Two smaller functions make a
 * zeroed raw row and a single effect command record.
 */
#include "tools/fx/effect_data_writer.h"

#include <algorithm>
#include <cstring>

#include "fx/object_effects.h"
#include "tools/units/section_builder.h"

namespace {

// The calls name T outright, so the layout decides how many bytes are written, not the type of the
// argument. The pointer is asked for anew at each call, and callers keep only offsets.
template <class T>
void Put(SectionBuilder& b, uint32_t at, T value) {
    std::memcpy(b.At(at), &value, sizeof value);
}

// Middle key n: colour, size and its random range, and the time stored in
// hundredths of it.
void PutMiddleKey(SectionBuilder& b, uint32_t row, uint32_t n, const KitEffectRow::Key& k) {
    // Colour and sizes of the two keys are 8 bytes apart (128 and 136), while their times lie
    // packed after both, at 144 and 146.
    Put<uint32_t>(b, row + 128 + 8 * n, k.colour);
    Put<int16_t>(b, row + 132 + 8 * n, k.size);
    Put<int16_t>(b, row + 134 + 8 * n, k.sizeRandom);
    // The product is taken in 32 bits and held at the int16 limit: a time of 50 is stored as 5000,
    // and from 328 on (32800) the result is 32767.
    Put<int16_t>(b, row + 144 + 2 * n, int16_t(std::min(int32_t(k.time) * 100, 32767)));
}

// Bytes 0 and 8 of the 24-byte row are not written here.
void PutAmbienceRow(SectionBuilder& b, uint32_t row, const KitAmbienceRow& a) {
    Put<uint8_t>(b, row + 1, a.birth);
    Put<int16_t>(b, row + 2, a.fadeIn);
    Put<uint32_t>(b, row + 4, a.colour);
    Put<uint8_t>(b, row + 9, a.segmentId);
    Put<int16_t>(b, row + 10, a.fadeOut);
    Put<int16_t>(b, row + 12, a.hold);
    Put<int16_t>(b, row + 14, a.weightScale);
    Put<int16_t>(b, row + 16, a.radius);
    Put<int16_t>(b, row + 18, a.listenerBlend);
    Put<uint32_t>(b, row + 20, a.recordId);
}

void PutLightRow(SectionBuilder& b, uint32_t row, const KitLightRow& l) {
    Put<uint8_t>(b, row + 0, l.kind);
    Put<uint8_t>(b, row + 1, l.lastArgument);
    Put<int16_t>(b, row + 2, l.range);
    Put<int8_t>(b, row + 4, l.segment);
    Put<int8_t>(b, row + 5, l.secondSegment);
    Put<uint8_t>(b, row + 6, l.priority);
    Put<uint8_t>(b, row + 7, l.rendererByte);
    // The colours take bytes 8 to 10 and 12 to 14; the single bytes limitProbe and birth fill the
    // gaps at 11 and 15.
    for (uint32_t c = 0; c < 3; ++c) {
        Put<uint8_t>(b, row + 8 + c, l.colour[c]);
        Put<uint8_t>(b, row + 12 + c, l.farColour[c]);
    }
    Put<uint8_t>(b, row + 11, l.limitProbe);
    Put<uint8_t>(b, row + 15, l.birth);
    Put<int16_t>(b, row + 16, l.nearRadius);
    Put<int16_t>(b, row + 18, l.farRadius);
    Put<int16_t>(b, row + 20, l.life);
    Put<int16_t>(b, row + 22, l.shape[0]);
    Put<int16_t>(b, row + 24, l.shape[1]);
    Put<uint8_t>(b, row + 26, l.segmentId);
    Put<uint8_t>(b, row + 27, l.lightKind);
    Put<uint32_t>(b, row + 28, l.recordId);
}

}  // namespace

// The order of blocks, the counts in the header and the sizes must agree, as the header holds
// counts but no block offsets: a reader has to add up the same row sizes.
uint32_t FXKIT_PutEffectData(SectionBuilder& b, const KitEffectData& d) {
    const uint32_t rows = uint32_t(d.rows.size());
    const uint32_t ambience = uint32_t(d.ambienceLevels.size()), lights = uint32_t(d.lights.size());
    uint32_t listBytes = 0;
    // A list takes its count word and then its ids, so lists of 3 and 1 ids need 16 + 8 = 24
    // bytes; an empty list still takes 4.
    for (const auto& list : d.frameLists) listBytes += 4 * uint32_t(1 + list.size());
    // Blocks lie back to back in their order: 0, then 1 to 10 (in 5 and 6
    // the typed rows before the raw ones), then the lists.
    uint32_t counts[11] = {}, blockAt[11] = {};
    uint32_t offset = kEffectHeaderSize + rows * kObjectEffectRowSize;
    for (int32_t k = 1; k < 11; ++k) {
        counts[k] = uint32_t(d.blocks[k].size()) + (k == 5 ? ambience : 0) + (k == 6 ? lights : 0);
        blockAt[k] = offset;
        offset += counts[k] * kEffectRowSizes[k];
    }
    const uint32_t listsAt = offset;
    // blockAt and listsAt are relative to the start of the data, so each use below adds `at`.
    const uint32_t at = b.Reserve(listsAt + listBytes, 16);
    // Counts are stored in 16 bits: block 0 at byte 0, block k at 2 * k, and the number of lists
    // at 22.
    Put<uint16_t>(b, at + 0, uint16_t(rows));
    for (int32_t k = 1; k < 11; ++k) Put<uint16_t>(b, at + 2 * uint32_t(k), uint16_t(counts[k]));
    Put<uint16_t>(b, at + 22, uint16_t(d.frameLists.size()));
    for (uint32_t r = 0; r < ambience; ++r) PutAmbienceRow(b, at + blockAt[5] + r * kEffectRowSizes[5], d.ambienceLevels[r]);
    for (uint32_t r = 0; r < lights; ++r) PutLightRow(b, at + blockAt[6] + r * kEffectRowSizes[6], d.lights[r]);
    std::vector<uint32_t> listAt;
    uint32_t next = at + listsAt;
    for (const auto& list : d.frameLists) {
        // Offsets are kept in the order of frameLists, so that a list index in a row can be used
        // directly on listAt.
        listAt.push_back(next);
        Put<uint32_t>(b, next, uint32_t(list.size()));
        for (size_t i = 0; i < list.size(); ++i) Put<uint32_t>(b, next + 4 * uint32_t(1 + i), list[i]);
        next += 4 * uint32_t(1 + list.size());
    }
    for (uint32_t r = 0; r < rows; ++r) {
        const KitEffectRow& e = d.rows[r];
        const uint32_t row = at + kEffectHeaderSize + r * kObjectEffectRowSize;
        Put<uint8_t>(b, row + 2, e.flagsA);
        Put<uint8_t>(b, row + 3, e.emitClass);
        Put<int16_t>(b, row + 4, e.radiusMax);
        Put<int8_t>(b, row + 6, e.emitSegment);
        Put<int8_t>(b, row + 7, e.secondSegment);
        for (int k = 0; k < 3; ++k) {
            Put<float>(b, row + 8 + 4 * uint32_t(k), e.velocitySpread[k]);
            Put<float>(b, row + 20 + 4 * uint32_t(k), e.velocityJitter[k]);
            // A start takes a quarter of the stored value, so 0.5 is stored as 2.0.
            Put<float>(b, row + 32 + 4 * uint32_t(k), e.acceleration[k] * 4.0f);
            Put<int16_t>(b, row + 64 + 2 * uint32_t(k), e.emitOffset[k]);
        }
        // The first key is spread over the row: size at 0, random range at 92, colour at 44. Only
        // the middle keys store a time.
        Put<int16_t>(b, row + 0, e.first.size);
        Put<int16_t>(b, row + 92, e.first.sizeRandom);
        Put<uint32_t>(b, row + 44, e.first.colour);
        Put<uint32_t>(b, row + 48, e.last.colour);
        Put<int16_t>(b, row + 88, e.last.size);
        Put<int16_t>(b, row + 90, e.last.sizeRandom);
        PutMiddleKey(b, row, 0, e.middle[0]);
        PutMiddleKey(b, row, 1, e.middle[1]);
        // Blends are gathered in key order (first, two middle, last) for the four bytes from 184
        // on.
        const uint8_t blends[4] = {e.first.blend, e.middle[0].blend, e.middle[1].blend, e.last.blend};
        for (int k = 0; k < 4; ++k) Put<uint8_t>(b, row + 184 + uint32_t(k), blends[k]);
        Put<int8_t>(b, row + 52, e.textureFrame);
        Put<uint8_t>(b, row + 53, e.textureModel);
        Put<uint8_t>(b, row + 54, e.textureFromInstance);
        Put<int16_t>(b, row + 56, e.remaining);
        Put<int16_t>(b, row + 58, e.lifetime);
        Put<int8_t>(b, row + 60, e.rate);
        Put<int16_t>(b, row + 62, e.streakScale);
        Put<int16_t>(b, row + 70, 4096);  // streak length 1
        Put<uint8_t>(b, row + 72, e.subMode);
        Put<int16_t>(b, row + 74, e.fixedAxes);
        Put<uint8_t>(b, row + 76, e.shape);
        Put<int16_t>(b, row + 78, e.radiusMin);
        Put<uint8_t>(b, row + 80, e.collideEvery);
        Put<uint8_t>(b, row + 81, e.bounces);
        Put<uint8_t>(b, row + 83, e.segmentId);
        Put<uint16_t>(b, row + 84, e.maxDistance);
        Put<uint8_t>(b, row + 86, e.lifetimeRandom);
        Put<uint8_t>(b, row + 94, e.sizeFlags);
        Put<int8_t>(b, row + 96, e.targetSegment);
        Put<int8_t>(b, row + 97, e.velocitySegment);
        Put<uint8_t>(b, row + 98, e.probeLead);
        Put<uint8_t>(b, row + 99, e.fadeIn);
        Put<float>(b, row + 100, e.aimSpeed);
        Put<float>(b, row + 112, e.followFactor);
        Put<int8_t>(b, row + 116, e.attachSegment);
        Put<uint8_t>(b, row + 117, e.fadeOut);
        Put<int8_t>(b, row + 118, e.orientSegment);
        Put<uint8_t>(b, row + 121, e.frameAnimTicks);
        // A constant: no field of KitEffectRow sets this byte.
        Put<int8_t>(b, row + 122, -1);
        Put<uint8_t>(b, row + 127, e.flagsB);
        Put<int16_t>(b, row + 148, e.spinSpeedBase);
        Put<uint8_t>(b, row + 156, e.tag);
        Put<int16_t>(b, row + 158, e.spinBase);
        Put<int16_t>(b, row + 160, e.spinRandom);
        Put<int16_t>(b, row + 162, e.spinSpeedRandom);
        Put<uint32_t>(b, row + 172, e.textureId);
        // Only an index inside listAt gets a pointer. The default -1, or an index past the last
        // list, leaves the slot without one, and textureId is then used as it is.
        if (e.frameList >= 0 && size_t(e.frameList) < listAt.size()) b.Point(row + 176, listAt[size_t(e.frameList)]);
        if (e.decalList >= 0 && size_t(e.decalList) < listAt.size()) b.Point(row + 180, listAt[size_t(e.decalList)]);
    }
    for (int32_t k = 1; k < 11; ++k) {
        // Raw rows follow the typed ones. With 2 ambience rows and 3 raw ones, counts[5] is 5, so
        // the raw rows begin at row 2, 48 bytes into the block.
        uint32_t rowAt = at + blockAt[k] + (counts[k] - uint32_t(d.blocks[k].size())) * kEffectRowSizes[k];
        for (const KitRawRow& raw : d.blocks[k]) {
            // Bytes past the block's row size are dropped, and a shorter row fills only its
            // beginning, so the next row still starts at its proper place.
            for (uint32_t i = 0; i < kEffectRowSizes[k] && i < raw.bytes.size(); ++i) Put<uint8_t>(b, rowAt + i, raw.bytes[i]);
            // Pointers go in after the bytes, since the byte loop would otherwise overwrite their
            // slots. The offset here counts from the row and hides the outer one.
            for (const auto& [offset, list] : raw.lists)
                if (list >= 0 && size_t(list) < listAt.size()) b.Point(rowAt + offset, listAt[size_t(list)]);
            rowAt += kEffectRowSizes[k];
        }
    }
    return at;
}

// Block 0 and numbers outside 1 to 10 give a row without bytes. FXKIT_Set does not grow a row, so
// fields can be set only on one made for a valid block.
KitRawRow FXKIT_RawRow(int32_t block) {
    KitRawRow row;
    row.bytes.assign(block >= 1 && block < 11 ? kEffectRowSizes[block] : 0, 0);
    return row;
}

std::vector<uint8_t> FXKIT_EffectCommandRecord(uint8_t type, uint8_t paramA, uint16_t row) {
    // Kind 1 in the low bits of the head, two words long; byte 4 clear.
    std::vector<uint8_t> record(12, 0);
    // The head comes to 0x3001.
    const uint16_t head = uint16_t(3u << 12 | 1u);
    std::memcpy(record.data(), &head, 2);
    record[8] = type;
    record[9] = paramA;
    // The low byte goes first: row 0x0102 is stored as 02 01.
    record[10] = uint8_t(row);
    record[11] = uint8_t(row >> 8);
    return record;
}

#include "tools/objects/physob_kit.h"

#include <cstring>

#include "tools/units/section_builder.h"

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

}  // namespace

std::vector<uint8_t> PHYSOBKIT_DataBlock(const KitPhysObData& data) {
    std::vector<uint8_t> out(8, 0);
    Put16(out, 2, uint16_t(data.family));
    Put16(out, 4, data.magic);
    Put16(out, 6, data.interactionFlags);
    out.insert(out.end(), data.familyBytes.begin(), data.familyBytes.end());
    while (out.size() % 4) out.push_back(0);
    return out;
}

std::vector<uint8_t> PHYSOBKIT_DataBlock(int16_t family) {
    KitPhysObData data;
    data.family = family;
    return PHYSOBKIT_DataBlock(data);
}

uint32_t PHYSOBKIT_PutDataBlock(SectionBuilder& b, const std::vector<uint8_t>& block) {
    const uint32_t at = b.Reserve(uint32_t(block.size()), 4);
    memcpy(b.At(at), block.data(), block.size());
    return at;
}

uint32_t PHYSOBKIT_PutBody(SectionBuilder& b, const KitBody& body) {
    const uint32_t settings = b.Reserve(56, 4);
    b.PutFloat(settings + 0, body.bounce);
    b.PutFloat(settings + 4, body.friction);
    b.PutFloat(settings + 8, body.linearDamping);
    b.PutFloat(settings + 12, body.angularDamping);
    b.PutFloat(settings + 16, body.sleepSpeed);
    b.PutFloat(settings + 20, body.sleepSpin);
    b.PutWord(settings + 24, uint32_t(body.dominance));
    b.PutWord(settings + 44, uint32_t(body.surface));
    b.PutFloat(settings + 48, body.impactSpeed);
    b.PutWord(settings + 52, body.flags);
    return settings;
}

uint32_t PHYSOBKIT_PutDataBlockWithBodies(SectionBuilder& b, const std::vector<uint8_t>& block,
                                          const std::vector<std::pair<uint32_t, KitBody>>& bodies) {
    const uint32_t at = PHYSOBKIT_PutDataBlock(b, block);
    for (const auto& [slot, body] : bodies) b.Point(at + slot, PHYSOBKIT_PutBody(b, body));
    return at;
}

std::vector<uint8_t> PHYSOBKIT_EventEntry(const KitEvent& event) {
    const size_t words = 2 + (event.payload.size() + 3) / 4;
    std::vector<uint8_t> out(4 * words, 0);
    const uint16_t head = uint16_t((event.kind & 3) | (event.disabled ? 4 : 0) | (event.subCode & 0x1F) << 4 |
                                   (event.variant & 3) << 9 | (event.layer & 1) << 11 | words << 12);
    Put16(out, 0, head);
    Put16(out, 2, uint16_t(event.delay));
    out[4] = event.id;
    if (!event.payload.empty()) memcpy(out.data() + 8, event.payload.data(), event.payload.size());
    return out;
}

std::vector<uint8_t> PHYSOBKIT_EventTable(const std::vector<KitEvent>& events) {
    std::vector<uint8_t> out;
    for (const KitEvent& e : events) {
        const std::vector<uint8_t> entry = PHYSOBKIT_EventEntry(e);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
    out.push_back(0);
    out.push_back(0);
    return out;
}

uint32_t PHYSOBKIT_PutAnimatedProp(SectionBuilder& b, const KitAnimatedProp& prop) {
    const bool full = prop.family == 6;
    const uint32_t block = b.Reserve(full ? 60 : 12, 4);
    b.PutHalf(block + 2, uint16_t(prop.family));
    b.PutHalf(block + 4, 0xB00B);
    b.PutHalf(block + 6, prop.interactionFlags);
    b.PutByte(block + 8, prop.playMode);
    b.PutByte(block + 9, prop.startAnim);
    b.PutByte(block + 10, prop.endAnim);
    b.PutByte(block + 11, prop.triggeredAnim);
    if (!full) return block;
    const int32_t count = prop.indexedCount >= 0 ? prop.indexedCount : int32_t(prop.indexed.size());
    b.PutWord(block + 12, uint32_t(count));
    for (size_t i = 0; i < prop.indexed.size() && i < 8; ++i) b.PutByte(block + 16 + uint32_t(i), prop.indexed[i]);
    b.PutFloat(block + 24, prop.moveFactor);
    b.PutHalf(block + 56, uint16_t(prop.matrixSegment));
    if (prop.hasFire) {
        const uint32_t fire = b.Reserve(28, 4);
        b.PutHalf(fire, uint16_t(prop.fire.flags));
        b.PutFloat(fire + 4, prop.fire.fuel);
        b.PutFloat(fire + 8, prop.fire.burnRate);
        b.PutFloat(fire + 12, prop.fire.spreadInterval);
        b.PutFloat(fire + 16, prop.fire.lowThreshold);
        b.PutFloat(fire + 20, prop.fire.damageRate);
        b.PutFloat(fire + 24, prop.fire.radius);
        b.Point(block + 32, fire);
    }
    if (prop.sets.empty() && prop.entries.empty()) return block;
    // The sets, each followed by its entry addresses, then a word without
    // the tag; the entries likewise.
    std::vector<uint32_t> sets, entries;
    for (const KitAnimSet& s : prop.sets) {
        const uint32_t at = b.Reserve(uint32_t(28 + 4 * s.entries.size()), 4);
        sets.push_back(at);
        b.PutHalf(at, 10004);
        b.PutHalf(at + 2, uint16_t(s.id));
        b.PutHalf(at + 4, s.flags);
        b.PutByte(at + 6, s.model);
        b.PutByte(at + 7, s.anim);
        b.PutWord(at + 8, s.interactionA);
        b.PutWord(at + 12, s.interactionB);
        b.PutWord(at + 16, uint32_t(s.parts.size()));
        b.PutWord(at + 24, uint32_t(s.entries.size()));
    }
    b.Reserve(4, 4);
    for (const KitSetEntry& e : prop.entries) {
        const uint32_t at = b.Reserve(36, 4);
        entries.push_back(at);
        b.PutHalf(at, 10102);
        b.PutHalf(at + 2, uint16_t(e.id));
        b.PutWord(at + 4, e.mask);
        b.PutByte(at + 8, e.nearMissAnim);
        b.PutByte(at + 9, e.anim);
        b.PutByte(at + 10, e.queryValue);
        b.PutFloat(at + 12, e.threshold);
        b.PutFloat(at + 16, e.accumulatedThreshold);
        b.PutWord(at + 28, uint32_t(e.keys.size()));
    }
    b.Reserve(4, 4);
    for (size_t i = 0; i < prop.sets.size(); ++i) {
        const KitAnimSet& s = prop.sets[i];
        for (size_t k = 0; k < s.entries.size(); ++k) b.Point(sets[i] + 28 + 4 * uint32_t(k), entries[size_t(s.entries[k])]);
        if (!s.parts.empty()) {
            const uint32_t parts = b.Reserve(uint32_t(4 * s.parts.size()), 4);
            for (size_t k = 0; k < s.parts.size(); ++k) b.PutWord(parts + 4 * uint32_t(k), uint32_t(s.parts[k]));
            b.Point(sets[i] + 20, parts);
        }
    }
    for (size_t i = 0; i < prop.entries.size(); ++i) {
        const KitSetEntry& e = prop.entries[i];
        if (e.next >= 0) b.Point(entries[i] + 20, sets[size_t(e.next)]);
        if (e.hasAreaHit) {
            const uint32_t hit = b.Reserve(20, 4);
            const KitAreaHit& h = e.areaHit;
            b.PutHalf(hit + 4, h.centre);
            b.PutHalf(hit + 6, h.edge);
            b.PutHalf(hit + 8, h.second);
            b.PutHalf(hit + 10, h.third);
            b.PutHalf(hit + 12, h.radius);
            b.PutHalf(hit + 14, uint16_t(h.push));
            b.PutHalf(hit + 16, uint16_t(h.edgePush));
            b.PutHalf(hit + 18, uint16_t(h.angle));
            b.Point(entries[i] + 24, hit);
        }
        if (!e.keys.empty()) {
            const uint32_t keys = b.Reserve(uint32_t(4 * e.keys.size()), 4);
            for (size_t k = 0; k < e.keys.size(); ++k) b.PutWord(keys + 4 * uint32_t(k), e.keys[k]);
            b.Point(entries[i] + 32, keys);
        }
    }
    if (!sets.empty()) b.Point(block + 48, sets[0]);
    if (!entries.empty()) b.Point(block + 52, entries[0]);
    if (prop.baseSet >= 0) b.Point(block + 44, sets[size_t(prop.baseSet)]);
    return block;
}

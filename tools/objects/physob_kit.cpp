/*
 * Lays out the data blocks of physical objects as exact byte images, with every field written at a
 * fixed offset. Some functions return a finished byte vector. Others write into a SectionBuilder:
 * they reserve space, fill it in and return the block's offset, which the caller needs for
 * linking. Where a block refers to further records, those are reserved separately and their
 * addresses entered with Point, so a parent's offset must be known before its children are
 * attached. Both kinds of function share the 8-byte header layout and the 28-byte interaction
 * record.
 */
#include "tools/objects/physob_kit.h"

#include <algorithm>
#include <cstring>

#include "tools/units/section_builder.h"

namespace {

// Low byte first, whatever the host's byte order. The vector must already hold at + 2 bytes,
// because nothing is grown here.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

}  // namespace

// The header takes 8 bytes: the first halfword stays zero, then come family, magic and interaction
// flags at 2, 4 and 6. Family bytes start at 8, so a field at block offset n is familyBytes[n -
// 8].
std::vector<uint8_t> PHYSOBKIT_DataBlock(const KitPhysObData& data) {
    std::vector<uint8_t> out(8, 0);
    Put16(out, 2, uint16_t(data.family));
    Put16(out, 4, data.magic);
    Put16(out, 6, data.interactionFlags);
    // The total is then padded with zeros to a multiple of 4. For example, 5 family bytes make 13,
    // which becomes 16.
    out.insert(out.end(), data.familyBytes.begin(), data.familyBytes.end());
    while (out.size() % 4) out.push_back(0);
    return out;
}

namespace {

// Builds the record once for its three users: inside a data block, as a record of its own, and at
// the end of a turret block. Floats fill 0 to 15, and bytes 25 to 27 stay zero. The memcpy calls
// keep the host's byte order, which agrees with Put16 on a little-endian host.
std::vector<uint8_t> InteractionBytes(const KitInteraction& r) {
    std::vector<uint8_t> out(28, 0);
    const float floats[4] = {r.reach, r.low, r.high, r.coneDegrees};
    memcpy(out.data(), floats, sizeof floats);
    out[16] = r.useFrame;
    out[17] = r.alignKind;
    memcpy(out.data() + 18, &r.alignDistance, 2);
    memcpy(out.data() + 20, &r.headingOffsetDegrees, 4);
    out[24] = r.value;
    return out;
}

}  // namespace

// The offset counts from the start of the finished block, header included, so it must be at least
// 8; a smaller one would wrap around in the unsigned subtraction. The family bytes grow when they
// are too short and are otherwise overwritten in place. With offset 40 the record lands at family
// byte 32, and the vector needs 60 bytes.
void PHYSOBKIT_PutInteraction(KitPhysObData* data, uint32_t offset, const KitInteraction& record) {
    const std::vector<uint8_t> bytes = InteractionBytes(record);
    const size_t at = offset - 8;
    if (data->familyBytes.size() < at + bytes.size()) data->familyBytes.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), data->familyBytes.begin() + ptrdiff_t(at));
}

// Same bytes as the embedded form, but in a reservation of their own, for fields that hold the
// record's address.
uint32_t PHYSOBKIT_PutInteractionRecord(SectionBuilder& b, const KitInteraction& record) {
    const std::vector<uint8_t> bytes = InteractionBytes(record);
    const uint32_t at = b.Reserve(uint32_t(bytes.size()), 4);
    for (uint32_t i = 0; i < bytes.size(); ++i) b.PutByte(at + i, bytes[i]);
    return at;
}

// Shorthand for a block that sets the family and leaves the rest at the defaults of KitPhysObData.
std::vector<uint8_t> PHYSOBKIT_DataBlock(int16_t family) {
    KitPhysObData data;
    data.family = family;
    return PHYSOBKIT_DataBlock(data);
}

// A placement starts with a 4-byte kind word instead of the data block header. The offsets below
// count from behind that word, so the flags at 50 are bytes 54 and 55, the last of the 56. Bytes
// not copied here stay zero.
std::vector<uint8_t> PHYSOBKIT_WaterPlacement(const KitWaterPlacement& p) {
    std::vector<uint8_t> block(4 + 52, 0);
    const uint32_t kind = 13;
    memcpy(block.data(), &kind, 4);
    uint8_t* at = block.data() + 4;
    memcpy(at + 14, &p.floatingIntro, 2);
    memcpy(at + 24, &p.startLevel, 4);
    memcpy(at + 28, &p.markerA, 2);
    memcpy(at + 30, &p.markerB, 2);
    memcpy(at + 32, &p.strength, 4);
    memcpy(at + 36, &p.radius, 4);
    memcpy(at + 40, &p.waveAmplitude, 2);
    memcpy(at + 42, &p.wavePeriod, 2);
    memcpy(at + 44, &p.waveLength, 4);
    memcpy(at + 48, &p.noSwim, 2);
    memcpy(at + 50, &p.flags, 2);
    return block;
}

// Copies a finished block into the section. Offsets inside the block stay valid when added to the
// returned one, which is how callers patch in addresses and further fields.
uint32_t PHYSOBKIT_PutDataBlock(SectionBuilder& b, const std::vector<uint8_t>& block) {
    const uint32_t at = b.Reserve(uint32_t(block.size()), 4);
    memcpy(b.At(at), block.data(), block.size());
    return at;
}

// Reserves 56 bytes and writes the scalar fields. Bytes 28 to 43 are not written here, hence the
// jump from 24 to 44.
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

// A slot is a byte offset from the start of the block, header included, and the block must already
// be long enough to hold an address there. Equal bodies are not merged: two pairs give two
// descriptions.
uint32_t PHYSOBKIT_PutDataBlockWithBodies(SectionBuilder& b, const std::vector<uint8_t>& block,
                                          const std::vector<std::pair<uint32_t, KitBody>>& bodies) {
    const uint32_t at = PHYSOBKIT_PutDataBlock(b, block);
    for (const auto& [slot, body] : bodies) b.Point(at + slot, PHYSOBKIT_PutBody(b, body));
    return at;
}

std::vector<uint8_t> PHYSOBKIT_EventEntry(const KitEvent& event) {
    // Two fixed words plus the payload rounded up to whole words: 5 payload bytes give 2 + 2 = 4
    // words, so 16 bytes.
    const size_t words = 2 + (event.payload.size() + 3) / 4;
    std::vector<uint8_t> out(4 * words, 0);
    // Bits 0-1 hold the kind, 2 the disabled flag, 4-8 the sub code, 9-10 the variant, 11 the
    // layer and 12-15 the length in words. Kind 1 with sub code 3, 5 payload bytes and the rest
    // zero gives 0x4031. The length has four bits, so an entry may have at most 15 words, which
    // leaves 52 bytes for the payload.
    const uint16_t head = uint16_t((event.kind & 3) | (event.disabled ? 4 : 0) | (event.subCode & 0x1F) << 4 |
                                   (event.variant & 3) << 9 | (event.layer & 1) << 11 | words << 12);
    Put16(out, 0, head);
    Put16(out, 2, uint16_t(event.delay));
    out[4] = event.id;
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!event.payload.empty()) memcpy(out.data() + 8, event.payload.data(), event.payload.size());
    return out;
}

// Entries lie back to back without an index; the length in an entry's head leads to the next one.
std::vector<uint8_t> PHYSOBKIT_EventTable(const std::vector<KitEvent>& events) {
    std::vector<uint8_t> out;
    for (const KitEvent& e : events) {
        const std::vector<uint8_t> entry = PHYSOBKIT_EventEntry(e);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    // The closing halfword 0xFFFF cannot be mistaken for an entry, because bit 3 of an entry's
    // head is never set. Two zero bytes keep the table a multiple of 4, and an empty list yields
    // just these 4 bytes.
    out.push_back(0xFF);
    out.push_back(0xFF);
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Sets and entries refer to each other, so the work takes two passes: the first reserves both runs
// and notes their offsets, the second fills in the addresses. Indices in the prop, such as
// baseSet, next and a set's entries, count positions in its own lists and must be in range.
uint32_t PHYSOBKIT_PutAnimatedProp(SectionBuilder& b, const KitAnimatedProp& prop) {
    const bool full = prop.family == 6;
    const uint32_t block = b.Reserve(full ? 60 : 12, 4);
    b.PutHalf(block + 2, uint16_t(prop.family));
    // The same place where PHYSOBKIT_DataBlock puts the magic.
    b.PutHalf(block + 4, 0xB00B);
    b.PutHalf(block + 6, prop.interactionFlags);
    b.PutByte(block + 8, prop.playMode);
    b.PutByte(block + 9, prop.startAnim);
    b.PutByte(block + 10, prop.endAnim);
    b.PutByte(block + 11, prop.triggeredAnim);
    // The short form ends at byte 12, so the offsets used from here on would lie outside it.
    if (!full) return block;
    // A non-negative indexedCount replaces the real size, so a caller can store a count that
    // differs from the list.
    const int32_t count = prop.indexedCount >= 0 ? prop.indexedCount : int32_t(prop.indexed.size());
    b.PutWord(block + 12, uint32_t(count));
    // There is room for 8 bytes, at 16 to 23; the float at 24 follows directly.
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
    // Without sets and entries the three addresses at 44, 48 and 52 are left alone, and baseSet is
    // not looked at.
    if (prop.sets.empty() && prop.entries.empty()) return block;
    // The sets, each followed by its entry addresses, then a word without
    // the tag; the entries likewise.
    std::vector<uint32_t> sets, entries;
    for (const KitAnimSet& s : prop.sets) {
        // The fixed part is 28 bytes and the entry addresses follow it, so a set with two entries
        // takes 36. This loop reserves nothing but sets; their parts and interaction records wait
        // for the second pass so as not to come between two sets.
        const uint32_t at = b.Reserve(uint32_t(28 + 4 * s.entries.size()), 4);
        sets.push_back(at);
        b.PutHalf(at, 10004);
        b.PutHalf(at + 2, uint16_t(s.id));
        b.PutHalf(at + 4, s.flags);
        b.PutByte(at + 6, s.model);
        b.PutByte(at + 7, s.anim);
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
    // Second pass: every set and entry now has an offset, so references can go forwards or
    // backwards.
    for (size_t i = 0; i < prop.sets.size(); ++i) {
        const KitAnimSet& s = prop.sets[i];
        for (size_t k = 0; k < s.entries.size(); ++k) b.Point(sets[i] + 28 + 4 * uint32_t(k), entries[size_t(s.entries[k])]);
        // An empty parts list gets no reservation; its count at 16 is already zero.
        if (!s.parts.empty()) {
            const uint32_t parts = b.Reserve(uint32_t(4 * s.parts.size()), 4);
            for (size_t k = 0; k < s.parts.size(); ++k) b.PutWord(parts + 4 * uint32_t(k), uint32_t(s.parts[k]));
            b.Point(sets[i] + 20, parts);
        }
        if (s.interactionA) b.Point(sets[i] + 8, PHYSOBKIT_PutInteractionRecord(b, *s.interactionA));
        if (s.interactionB) b.Point(sets[i] + 12, PHYSOBKIT_PutInteractionRecord(b, *s.interactionB));
    }
    for (size_t i = 0; i < prop.entries.size(); ++i) {
        const KitSetEntry& e = prop.entries[i];
        // A negative next means no following set, and the address at 20 is not written.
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
    // The first offsets mark the starts of the two runs, because reservations were made in list
    // order.
    if (!sets.empty()) b.Point(block + 48, sets[0]);
    if (!entries.empty()) b.Point(block + 52, entries[0]);
    if (prop.baseSet >= 0) b.Point(block + 44, sets[size_t(prop.baseSet)]);
    return block;
}

namespace {

// Shared by breakables and turrets. The size must be at least 72, the extent of the common part; a
// larger one leaves room behind it for the caller's own fields.
uint32_t PutBreakableBlock(SectionBuilder& b, const KitBreakable& k, uint32_t size) {
    const uint32_t block = b.Reserve(size, 4);
    b.PutHalf(block + 2, uint16_t(k.family));
    b.PutHalf(block + 4, 0xB00B);
    b.PutWord(block + 8, k.hitFilter);
    b.PutByte(block + 16, k.flags);
    b.PutHalf(block + 18, k.maxHealth);
    b.PutHalf(block + 20, k.regenRate);
    for (uint32_t i = 0; i < 3; ++i) b.PutHalf(block + 22 + 2 * i, k.recoil[i]);
    b.PutHalf(block + 28, k.impactDamage);
    b.PutHalf(block + 30, k.breakCentre);
    b.PutHalf(block + 32, k.breakAmount2);
    b.PutHalf(block + 34, k.breakAmount3);
    b.PutHalf(block + 36, k.breakRadius);
    // Family 11 lays out the bytes from 44 on differently: strike at 44, eight halfwords from 50
    // to 65, five animation bytes from 66 and the segment at 71, which ends exactly at 72. It
    // returns early because the fields below would overwrite these.
    if (k.family == 11) {
        for (uint32_t i = 0; i < 3; ++i) b.PutHalf(block + 44 + 2 * i, k.strike[i]);
        const uint16_t halves[] = {k.hoverLift,    k.riseTimeMs, k.returnTimeMs, k.bobAmplitude,
                                   k.bobFrequency, k.turnRate,   k.turnRadius,   k.mass};
        for (uint32_t i = 0; i < 8; ++i) b.PutHalf(block + 50 + 2 * i, halves[i]);
        const uint8_t anims[] = {k.idleAnim, k.damagedAnim, k.refusedAnim, k.breakAnim, k.flightBreakAnim};
        for (uint32_t i = 0; i < 5; ++i) b.PutByte(block + 66 + i, anims[i]);
        b.PutByte(block + 71, uint8_t(k.hoverSegment));
        return block;
    }
    b.PutHalf(block + 38, uint16_t(k.breakPush));
    b.PutHalf(block + 40, uint16_t(k.breakPushAngle));
    b.PutFloat(block + 44, k.wobbleFrequency);
    b.PutFloat(block + 48, k.wobbleAmplitude);
    b.PutFloat(block + 52, k.wobbleTurnRate);
    const uint8_t bytes[] = {k.stagedFlags, k.openModel, k.closedModel, k.openingAnim, k.closingAnim};
    for (uint32_t i = 0; i < 5; ++i) b.PutByte(block + 56 + i, bytes[i]);
    // As with indexedCount above, a non-negative stageCount overrides the real number of stages.
    b.PutByte(block + 68, uint8_t(k.stageCount >= 0 ? k.stageCount : int32_t(k.stages.size())));
    if (k.stages.empty()) return block;
    const uint32_t stages = b.Reserve(uint32_t(8 * k.stages.size()), 4);
    // A stage is always 8 bytes: missing values become 255 and values past the eighth are dropped.
    // A stage of 3 and 5 is written as 3, 5 and six times 255.
    for (size_t s = 0; s < k.stages.size(); ++s)
        for (size_t i = 0; i < 8; ++i)
            b.PutByte(stages + uint32_t(8 * s + i), i < k.stages[s].size() ? k.stages[s][i] : uint8_t(255));
    b.Point(block + 64, stages);
    return block;
}

}  // namespace

uint32_t PHYSOBKIT_PutBreakable(SectionBuilder& b, const KitBreakable& k) {
    return PutBreakableBlock(b, k, 72);
}

// Works on a copy of the base so the family can be forced to 28, whatever the caller set. That
// also keeps the shared code out of its family 11 layout, leaving the turret fields to begin at
// 72.
uint32_t PHYSOBKIT_PutTurret(SectionBuilder& b, const KitTurret& t) {
    KitBreakable base = t.base;
    base.family = 28;
    const uint32_t block = PutBreakableBlock(b, base, 324);
    b.PutByte(block + 72, uint8_t(t.muzzleSegment));
    b.PutByte(block + 73, uint8_t(t.yawSegment));
    b.PutByte(block + 74, uint8_t(t.pitchSegment));
    b.PutByte(block + 84, t.firingAnim);
    b.PutByte(block + 86, t.windUpAnim);
    b.PutByte(block + 87, t.coolDownAnim);
    // The order in this array is the layout, from 88 to 95. Casting to uint16_t keeps the bit
    // pattern, so -1 is stored as 0xFFFF.
    const int16_t times[] = {t.turnAnimHold, t.windUpTime, t.coolDownTime, t.shotInterval};
    for (uint32_t i = 0; i < 4; ++i) b.PutHalf(block + 88 + 2 * i, uint16_t(times[i]));
    b.PutWord(block + 96, uint32_t(t.damage));
    b.PutHalf(block + 100, t.projectileObject);
    b.PutHalf(block + 102, uint16_t(t.projectileSpeed));
    b.PutFloat(block + 104, t.projectileAccel);
    // Twelve halfwords fill 116 to 139, right up to the address at 140. Adding one here would run
    // into it.
    const int16_t limits[] = {t.minDistance,  t.maxDistance,  t.maxHeight,     t.minHeight,
                              t.minYaw,       t.maxYaw,       t.coneMinRange,  t.coneMaxRange,
                              t.coneMaxHeight, t.coneMinHeight, t.coneMinYaw, t.coneMaxYaw};
    for (uint32_t i = 0; i < 12; ++i) b.PutHalf(block + 116 + 2 * i, uint16_t(limits[i]));
    b.PutHalf(block + 150, uint16_t(t.pushStrength));
    b.PutHalf(block + 152, uint16_t(t.reactionAngle));
    b.PutByte(block + 155, t.turnAnim);
    b.PutHalf(block + 164, uint16_t(t.projectileRadius));
    // Fifteen halfwords from 166 to 195, again in layout order; the pairs must stay together.
    const int16_t sway[] = {t.swayInterval,       t.yawSway[0],         t.yawSway[1],  t.yawSpeedRange[0],
                            t.yawSpeedRange[1],   t.yawRate[0],         t.yawRate[1],  t.pitchSway[0],
                            t.pitchSway[1],       t.pitchSpeedRange[0], t.pitchSpeedRange[1], t.pitchRate[0],
                            t.pitchRate[1],       t.minPitch,           t.maxPitch};
    for (uint32_t i = 0; i < 15; ++i) b.PutHalf(block + 166 + 2 * i, uint16_t(sway[i]));
    b.PutHalf(block + 198, t.charge);
    b.PutFloat(block + 204, t.swayBlend);
    b.PutFloat(block + 208, t.playerYawRate);
    b.PutFloat(block + 212, t.playerPitchRate);
    b.PutByte(block + 292, t.flags);
    b.PutByte(block + 293, t.mode);
    b.PutHalf(block + 294, t.variable);
    // The record is part of the block here, not pointed at: 296 + 28 = 324, exactly the reserved
    // size.
    const std::vector<uint8_t> record = InteractionBytes(t.interaction);
    for (uint32_t i = 0; i < record.size(); ++i) b.PutByte(block + 296 + i, record[i]);
    // Both address fields share one 8-byte list, whose contents are not written here.
    if (t.turnSounds) {
        const uint32_t list = b.Reserve(8, 4);
        b.Point(block + 140, list);
        b.Point(block + 144, list);
    }
    return block;
}

// The 16-byte block holds the address of an entry table at 12, and no entry count is written.
// Without entries the address is left unset.
uint32_t PHYSOBKIT_PutThrownProp(SectionBuilder& b, const std::vector<KitPropEntry>& entries) {
    const uint32_t block = b.Reserve(16, 4);
    b.PutHalf(block + 2, 7);
    b.PutHalf(block + 4, 0xB00B);
    if (entries.empty()) return block;
    const uint32_t table = b.Reserve(uint32_t(44 * entries.size()), 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const KitPropEntry& e = entries[i];
        // Entries have a fixed stride of 44 bytes, so the third one starts at table + 88.
        const uint32_t at = table + uint32_t(44 * i);
        b.PutByte(at + 2, uint8_t(e.throwAnim));
        b.PutByte(at + 3, uint8_t(e.hitAnim));
        b.PutFloat(at + 8, e.damageFactor);
        b.PutFloat(at + 12, e.defaultSpeed);
        b.PutHalf(at + 16, uint16_t(e.reactionAngle));
        b.PutHalf(at + 18, uint16_t(e.reactionStrength));
        b.PutHalf(at + 34, uint16_t(e.hitParamA));
        b.PutByte(at + 36, e.hitParamB);
        b.PutByte(at + 37, uint8_t(e.hitType));
        b.PutByte(at + 38, uint8_t(e.reactionKind));
        b.PutByte(at + 39, e.struckValue);
    }
    b.Point(block + 12, table);
    return block;
}

// Eleven floats take 44 bytes and four zero bytes follow, so the block is 8 + 48 = 56 bytes long.
// The array order is the layout: density, the eighth float, sits at block offset 8 + 28 = 36.
std::vector<uint8_t> PHYSOBKIT_RopeBlock(const KitRope& rope) {
    KitPhysObData data;
    data.family = 31;
    const float settings[] = {rope.gravity,     rope.carried[0], rope.carried[1],       rope.hangingDamping,
                              rope.climbSpeedDamping, rope.insetBottom, rope.insetTop, rope.density,
                              rope.windStrength, rope.jointSoftness, rope.referenceLength};
    data.familyBytes.resize(sizeof settings + 4);
    memcpy(data.familyBytes.data(), settings, sizeof settings);
    return PHYSOBKIT_DataBlock(data);
}

namespace {

// The part descriptors, each pointing at the body description when one is
// given; answers the list's offset.
uint32_t PutPartList(SectionBuilder& b, const std::vector<KitPart>& parts, uint32_t body) {
    const uint32_t list = b.Reserve(uint32_t(28 * parts.size()), 4);
    for (size_t i = 0; i < parts.size(); ++i) {
        const KitPart& p = parts[i];
        const uint32_t at = list + uint32_t(28 * i);
        // Offset 0 stands for no body. Otherwise the parts share the one description instead of
        // getting copies.
        if (body) b.Point(at, body);
        b.PutHalf(at + 4, uint16_t(p.releaseDelay));
        b.PutHalf(at + 6, uint16_t(p.fadeFrames));
        b.PutHalf(at + 8, uint16_t(p.hitPoints));
        b.PutByte(at + 10, p.model);
        b.PutByte(at + 11, p.breakAnim);
        b.PutWord(at + 20, p.damageable ? 1 : 0);
    }
    return list;
}

}  // namespace

// Built like the water placement: a kind word, then a 56-byte record with offsets counted from
// behind the word. The record's first 24 bytes stay zero, and topMode ends up at block byte 28.
std::vector<uint8_t> PHYSOBKIT_RopePlacement(const KitRopePlacement& p) {
    std::vector<uint8_t> block(4 + 56, 0);
    const uint32_t kind = 12;
    memcpy(block.data(), &kind, 4);
    uint8_t* at = block.data() + 4;
    at[24] = p.topMode;
    at[25] = p.bottomMode;
    memcpy(at + 26, &p.topIntro, 2);
    at[28] = p.topPart;
    at[29] = p.topMarker;
    memcpy(at + 30, &p.bottomIntro, 2);
    at[32] = p.bottomPart;
    at[33] = p.bottomMarker;
    memcpy(at + 34, p.planes, 4);
    return block;
}

// The block is followed by separately reserved bodies, parts and joints. The joint address slots
// are part of the block itself, so its length depends on the number of joints.
uint32_t PHYSOBKIT_PutArticulated(SectionBuilder& b, const KitArticulated& a) {
    KitPhysObData header;
    header.family = 34;
    // 8 header bytes and 36 fixed ones put the first joint slot at 44. Two joints make a block of
    // 52 bytes, with slots at 44 and 48.
    header.familyBytes.assign(36 + 4 * a.joints.size(), 0);
    const uint32_t block = PHYSOBKIT_PutDataBlock(b, PHYSOBKIT_DataBlock(header));
    b.PutByte(block + 8, a.startAnim);
    b.PutByte(block + 9, a.brokenAnim);
    b.PutHalf(block + 10, a.behaviour);
    b.PutWord(block + 12, uint32_t(a.handleRadius));
    b.PutWord(block + 16, uint32_t(a.handleValue));
    b.PutWord(block + 32, uint32_t(a.parts.size()));
    b.PutWord(block + 40, uint32_t(a.joints.size()));
    // The 0 is passed on to PutPartList, which then leaves the parts' body addresses unset.
    const uint32_t body = a.withBody ? PHYSOBKIT_PutBody(b, a.body) : 0;
    if (a.withBody) b.Point(block + 20, body);
    if (!a.parts.empty()) b.Point(block + 28, PutPartList(b, a.parts, a.withBody ? body : 0));
    for (size_t n = 0; n < a.joints.size(); ++n) {
        const KitJoint& j = a.joints[n];
        // Joints are reached through their slots and need not be adjacent, so a sound list may be
        // reserved between two of them.
        const uint32_t at = b.Reserve(104, 4);
        b.Point(block + 44 + uint32_t(4 * n), at);
        b.PutByte(at + 0, j.kind);
        b.PutByte(at + 1, j.part1);
        b.PutByte(at + 2, j.part2);
        b.PutByte(at + 3, uint8_t(j.anchorFrame));
        // Limits are pairs from 4 to 27 and motors pairs from 28 to 51. For the last axis the
        // limits are at 20 and 24 and the motors at 44 and 48, just below the flags at 52.
        for (uint32_t axis = 0; axis < 3; ++axis) {
            b.PutFloat(at + 4 + 8 * axis, j.limits[axis][0]);
            b.PutFloat(at + 8 + 8 * axis, j.limits[axis][1]);
            b.PutFloat(at + 28 + 8 * axis, j.motors[axis][0]);
            b.PutFloat(at + 32 + 8 * axis, j.motors[axis][1]);
        }
        b.PutWord(at + 52, j.flags);
        b.PutFloat(at + 56, j.gearRatio);
        b.PutByte(at + 60, j.gearJoints[0]);
        b.PutByte(at + 61, j.gearJoints[1]);
        b.PutFloat(at + 64, j.splineSpeed);
        b.PutFloat(at + 68, j.splineForce);
        b.PutFloat(at + 72, j.splineRowLimits[0]);
        b.PutFloat(at + 76, j.splineRowLimits[1]);
        b.PutByte(at + 80, j.splineMode);
        b.PutByte(at + 81, j.splineDirection);
        b.PutFloat(at + 84, j.linearRow);
        b.PutFloat(at + 88, j.angularRow);
        b.PutFloat(at + 92, j.warmStart);
        b.PutByte(at + 96, j.iterations);
        b.PutByte(at + 97, j.soundMode);
        // The list gets its count in the first word; the second word is not written here.
        if (j.sound) {
            const uint32_t list = b.Reserve(8, 4);
            b.PutWord(list, uint32_t(j.soundCount));
            b.Point(at + 100, list);
        }
    }
    return block;
}

// The block is 40 bytes. Unlike the articulated block it always has a body, which its parts share.
uint32_t PHYSOBKIT_PutBreakaway(SectionBuilder& b, const KitBreakaway& k) {
    KitPhysObData header;
    header.family = 30;
    header.familyBytes.assign(40 - 8, 0);
    const uint32_t block = PHYSOBKIT_PutDataBlock(b, PHYSOBKIT_DataBlock(header));
    const uint32_t body = PHYSOBKIT_PutBody(b, k.body);
    b.Point(block + 8, body);
    b.PutHalf(block + 12, k.hits);
    b.PutByte(block + 14, k.hangs ? 1 : 0);
    b.PutWord(block + 20, uint32_t(k.parts.size()));
    b.PutWord(block + 24, uint32_t(k.handleRadius));
    b.PutFloat(block + 28, k.handleValue);
    b.PutWord(block + 32, uint32_t(k.triggers.size()));
    if (!k.parts.empty()) b.Point(block + 16, PutPartList(b, k.parts, body));
    if (k.triggers.empty()) return block;
    // The whole table is reserved before the loop, so triggers stay 24 bytes apart although their
    // kinds and rules are reserved along the way.
    const uint32_t table = b.Reserve(uint32_t(24 * k.triggers.size()), 4);
    b.Point(block + 36, table);
    for (size_t t = 0; t < k.triggers.size(); ++t) {
        const KitBreakTrigger& trigger = k.triggers[t];
        const uint32_t at = table + uint32_t(24 * t);
        b.PutWord(at + 0, trigger.flags);
        b.PutFloat(at + 4, trigger.limitA);
        b.PutFloat(at + 8, trigger.limitB);
        b.PutWord(at + 12, uint32_t(trigger.kinds.size()));
        // No kinds means a count of zero and no address at 16. The rule below is written for every
        // trigger.
        if (!trigger.kinds.empty()) {
            const uint32_t kinds = b.Reserve(uint32_t(4 * trigger.kinds.size()), 4);
            for (size_t n = 0; n < trigger.kinds.size(); ++n) b.PutWord(kinds + uint32_t(4 * n), uint32_t(trigger.kinds[n]));
            b.Point(at + 16, kinds);
        }
        const KitBreakRule& r = trigger.rule;
        const uint32_t rule = b.Reserve(60, 4);
        b.Point(at + 20, rule);
        b.PutHalf(rule + 0, r.id);
        b.PutHalf(rule + 2, uint16_t(r.kind));
        b.PutByte(rule + 4, r.breakAnim);
        b.PutByte(rule + 5, r.fuseAnim);
        b.PutByte(rule + 8, r.flags);
        b.PutFloat(rule + 12, r.falloff);
        b.PutFloat(rule + 16, r.strength);
        b.PutWord(rule + 20, uint32_t(r.halfSize));
        b.PutWord(rule + 24, uint32_t(r.segment));
        b.PutWord(rule + 28, uint32_t(r.fuseFrames));
        // Three amplitudes from 32 to 43, then three frequencies from 44 to 55, which leaves 56
        // for the last word of the 60.
        for (uint32_t axis = 0; axis < 3; ++axis) {
            b.PutFloat(rule + 32 + 4 * axis, r.shakeAmplitude[axis]);
            b.PutFloat(rule + 44 + 4 * axis, r.shakeFrequency[axis]);
        }
        b.PutWord(rule + 56, uint32_t(r.touchLimit));
    }
    return block;
}

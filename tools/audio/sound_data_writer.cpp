/*
 * Writes sound definitions for objects and markers into a section builder. SOUNDKIT_PutDefs is the
 * centre: it fills an already reserved InstanceSoundDefs with its loops, triggered sounds,
 * streams, padshocks and contacts, each kind in a list of its own behind it. SOUNDKIT_Defs
 * reserves that block first, while SOUNDKIT_PutMarker uses the one embedded in the marker.
 * Everything is addressed by section offset, and an offset of 0 from the list helpers means that
 * there is no list.
 */
#include "tools/audio/sound_data_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "tools/units/section_builder.h"

namespace {

// The ids in a list of their own; its offset.
uint32_t PutIds(SectionBuilder& b, const std::vector<uint32_t>& ids) {
    // 0 can stand for no list because the record that owns the ids has been reserved before them,
    // so a real list does not start at 0.
    if (ids.empty()) return 0;
    const uint32_t at = b.Reserve(uint32_t(4 * ids.size()), 4);
    for (size_t i = 0; i < ids.size(); ++i) b.PutWord(at + uint32_t(4 * i), ids[i]);
    return at;
}

// count records of size bytes, their count at countAt and their address at
// pointerAt; the first record's offset (0 for none).
uint32_t PutList(SectionBuilder& b, uint32_t countAt, uint32_t pointerAt, size_t count, uint32_t size) {
    // The count is written even when it is 0, but the pointer is set only when there are records
    // to point at.
    b.PutWord(countAt, uint32_t(count));
    if (!count) return 0;
    const uint32_t at = b.Reserve(uint32_t(count * size), 4);
    b.Point(pointerAt, at);
    return at;
}

// Contacts sit behind two levels of pointers: the list points at an array of addresses, and each
// address leads to one definition. A definition holds its curves in the same way. This lets a
// definition's curves be written between it and the next definition, which records lying side by
// side would not allow.
uint32_t PutContacts(SectionBuilder& b, const std::vector<KitContactSound>& contacts) {
    const uint32_t list = b.Reserve(sizeof(ContactDefList), 4);
    const uint32_t pointers =
        PutList(b, list + offsetof(ContactDefList, count), list + offsetof(ContactDefList, defs), contacts.size(), 4);
    for (size_t i = 0; i < contacts.size(); ++i) {
        const KitContactSound& k = contacts[i];
        const uint32_t def = b.Reserve(sizeof(ContactSoundDef), 4);
        b.Point(pointers + uint32_t(4 * i), def);
        b.PutWord(def + offsetof(ContactSoundDef, soundId), k.soundId);
        b.PutHalf(def + offsetof(ContactSoundDef, range), uint16_t(k.range));
        b.PutByte(def + offsetof(ContactSoundDef, flags), k.flags);
        const uint32_t curves = PutList(b, def + offsetof(ContactSoundDef, curveCount),
                                        def + offsetof(ContactSoundDef, curves), k.curves.size(), 4);
        for (size_t c = 0; c < k.curves.size(); ++c) {
            const KitContactCurve& kc = k.curves[c];
            const uint32_t curve = b.Reserve(sizeof(ContactCurve), 4);
            b.Point(curves + uint32_t(4 * c), curve);
            b.PutFloat(curve + offsetof(ContactCurve, inMin), kc.inMin);
            b.PutFloat(curve + offsetof(ContactCurve, inMax), kc.inMax);
            b.PutFloat(curve + offsetof(ContactCurve, outBase), kc.outBase);
            b.PutFloat(curve + offsetof(ContactCurve, outMax), kc.outMax);
            // The shift binds before the or, so value takes the bits below kCurveOutputShift and
            // output those from there up. A value reaching into the shifted bits would mix with
            // the output.
            b.PutWord(curve + offsetof(ContactCurve, info), kc.value | kc.output << kCurveOutputShift);
            b.PutWord(curve + offsetof(ContactCurve, flags), kc.flags);
        }
    }
    return list;
}

}  // namespace

// The block at the offset must be reserved by the caller. Lists are added in a fixed sequence, and
// each list's records are reserved together before the ids they point at, so the records stay side
// by side.
void SOUNDKIT_PutDefs(SectionBuilder& b, uint32_t at, const KitSoundDefs& d) {
    const uint32_t loops = PutList(b, at + offsetof(InstanceSoundDefs, loopCount),
                                   at + offsetof(InstanceSoundDefs, loops), d.loops.size(), sizeof(LoopSoundDef));
    for (size_t i = 0; i < d.loops.size(); ++i) {
        const KitLoopSound& k = d.loops[i];
        const uint32_t r = loops + uint32_t(i * sizeof(LoopSoundDef));
        // This count is a single byte, so a loop can name at most 255 ids; triggered sounds have
        // 16 bits for theirs.
        b.PutByte(r + offsetof(LoopSoundDef, idCount), uint8_t(k.ids.size()));
        b.PutHalf(r + offsetof(LoopSoundDef, range), uint16_t(k.range));
        b.PutFloat(r + offsetof(LoopSoundDef, pitchBase), k.pitchBase);
        b.PutFloat(r + offsetof(LoopSoundDef, pitchSpread), k.pitchSpread);
        b.PutByte(r + offsetof(LoopSoundDef, volume), k.volume);
        b.PutByte(r + offsetof(LoopSoundDef, volumeSpread), k.volumeSpread);
        b.PutFloat(r + offsetof(LoopSoundDef, delayBase), k.delayBase);
        b.PutFloat(r + offsetof(LoopSoundDef, delaySpread), k.delaySpread);
        if (const uint32_t ids = PutIds(b, k.ids)) b.Point(r + offsetof(LoopSoundDef, ids), ids);
    }
    const uint32_t triggered =
        PutList(b, at + offsetof(InstanceSoundDefs, triggeredCount), at + offsetof(InstanceSoundDefs, triggered),
                d.triggered.size(), sizeof(TriggeredSoundDef));
    for (size_t i = 0; i < d.triggered.size(); ++i) {
        const KitTriggeredSound& k = d.triggered[i];
        const uint32_t r = triggered + uint32_t(i * sizeof(TriggeredSoundDef));
        b.PutHalf(r + offsetof(TriggeredSoundDef, idCount), uint16_t(k.ids.size()));
        b.PutHalf(r + offsetof(TriggeredSoundDef, range), uint16_t(k.range));
        b.PutFloat(r + offsetof(TriggeredSoundDef, pitchBase), k.pitchBase);
        b.PutFloat(r + offsetof(TriggeredSoundDef, pitchSpread), k.pitchSpread);
        b.PutByte(r + offsetof(TriggeredSoundDef, volume), k.volume);
        b.PutByte(r + offsetof(TriggeredSoundDef, volumeSpread), k.volumeSpread);
        // The order here must be the order of the fields in TriggeredSoundDef: the loop writes six
        // half-words in a row from startDelay on, with stopSpread landing 10 bytes behind it.
        const uint16_t timers[6] = {k.startDelay,  k.startSpread, k.repeatDelay,
                                    k.repeatSpread, k.stopDelay,   k.stopSpread};
        for (uint32_t t = 0; t < 6; ++t) b.PutHalf(r + offsetof(TriggeredSoundDef, startDelay) + 2 * t, timers[t]);
        b.PutHalf(r + offsetof(TriggeredSoundDef, flags), k.flags);
        if (const uint32_t ids = PutIds(b, k.ids)) b.Point(r + offsetof(TriggeredSoundDef, ids), ids);
    }
    const uint32_t streams =
        PutList(b, at + offsetof(InstanceSoundDefs, streamCount), at + offsetof(InstanceSoundDefs, streams),
                d.streams.size(), sizeof(StreamCandidate));
    // Candidates are already in the section's own layout and are copied whole. The check is needed
    // because PutList returns 0 for an empty list, which is not a place to write to.
    if (!d.streams.empty()) memcpy(b.At(streams), d.streams.data(), d.streams.size() * sizeof(StreamCandidate));
    const uint32_t padshocks =
        PutList(b, at + offsetof(InstanceSoundDefs, padshockCount), at + offsetof(InstanceSoundDefs, padshocks),
                d.padshocks.size(), sizeof(PadshockDef));
    for (size_t i = 0; i < d.padshocks.size(); ++i) {
        const KitPadshock& k = d.padshocks[i];
        const uint32_t r = padshocks + uint32_t(i * sizeof(PadshockDef));
        b.PutFloat(r + offsetof(PadshockDef, pitchBase), k.pitchBase);
        b.PutFloat(r + offsetof(PadshockDef, pitchSpread), k.pitchSpread);
        b.PutHalf(r + offsetof(PadshockDef, range), uint16_t(k.range));
        b.PutByte(r + offsetof(PadshockDef, volume), k.volume);
        b.PutByte(r + offsetof(PadshockDef, volumeSpread), k.volumeSpread);
        // A name of kPadshockNameSize characters or more fills the field completely, with no zero
        // byte at its end.
        memcpy(b.At(r + offsetof(PadshockDef, name)), k.name.data(), std::min<size_t>(k.name.size(), kPadshockNameSize));
    }
    // PutContacts has finished writing by the time Point is called, since its result is the
    // target. Without contacts not even an empty list is made.
    if (!d.contacts.empty()) b.Point(at + offsetof(InstanceSoundDefs, contacts), PutContacts(b, d.contacts));
}

uint32_t SOUNDKIT_Defs(SectionBuilder& b, const KitSoundDefs& defs) {
    const uint32_t at = b.Reserve(sizeof(InstanceSoundDefs), 4);
    SOUNDKIT_PutDefs(b, at, defs);
    return at;
}

std::function<uint32_t(SectionBuilder&)> SOUNDKIT_ObjectSoundInfo(const KitSoundDefs& defs) {
    // The definitions are captured by value, so the caller's copy may be gone when the function
    // runs. Each run writes a new block into the builder it is given.
    return [defs](SectionBuilder& b) { return SOUNDKIT_Defs(b, defs); };
}

void SOUNDKIT_PutMarker(SectionBuilder& b, uint32_t at, const KitSoundMarker& m) {
    b.PutWord(at + offsetof(UnitSoundMarker, introId), uint32_t(m.introId));
    b.PutWord(at + offsetof(UnitSoundMarker, markerId), uint32_t(m.markerId));
    SOUNDKIT_PutDefs(b, at + offsetof(UnitSoundMarker, defs), m.defs);
    if (m.triggers.empty()) return;
    // No trigger count is stored. The list has one slot more than there are triggers, and that
    // last slot is not pointed anywhere: 3 triggers take 16 bytes.
    const uint32_t list = b.Reserve(uint32_t(4 * (m.triggers.size() + 1)), 4);
    b.Point(at + offsetof(UnitSoundMarker, triggers), list);
    for (size_t i = 0; i < m.triggers.size(); ++i) {
        const KitMarkerTrigger& k = m.triggers[i];
        const uint32_t t = b.Reserve(sizeof(SoundMarkerTrigger), 4);
        b.Point(list + uint32_t(4 * i), t);
        b.PutFloat(t + offsetof(SoundMarkerTrigger, radius), k.radius);
        // The action shares the word with the two option bits, so its value must not use either of
        // them.
        const uint16_t flags = uint16_t(k.action | (k.onLeaving ? kTriggerOnLeaving : 0) |
                                        (k.repeatable ? kTriggerRepeatable : 0));
        b.PutHalf(t + offsetof(SoundMarkerTrigger, flags), flags);
        // Keys are cut to their low 16 bits; a key of -1 is stored as FFFF in hex.
        b.PutHalf(t + offsetof(SoundMarkerTrigger, loopKey), uint16_t(k.loopKey));
        b.PutHalf(t + offsetof(SoundMarkerTrigger, triggeredKey), uint16_t(k.triggeredKey));
        b.PutByte(t + offsetof(SoundMarkerTrigger, musicVariable), k.musicVariable);
        b.PutByte(t + offsetof(SoundMarkerTrigger, musicValue), k.musicValue);
    }
}

StreamCandidate SOUNDKIT_Candidate(const std::string& name, int16_t weight, int16_t chance, int16_t radius,
                                   int16_t volume) {
    StreamCandidate c{};
    c.weight = weight;
    c.chance = chance;
    c.radius = radius;
    c.volume = volume;
    // The candidate starts zeroed and at most all but one byte of the name field is filled, so the
    // name always ends in a zero byte, even when it had to be cut.
    memcpy(c.name, name.data(), std::min<size_t>(name.size(), sizeof c.name - 1));
    return c;
}

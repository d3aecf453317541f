#pragma once
#include <cstddef>
#include <cstdint>

struct AnimSection;
struct Instance;
struct Vector;

// An object's authored events (its record list, ObjectData::records with
// recordCount entries, ended by a head word of 0xFFFF): sounds, effects and
// typed reactions, each bound to an event id.
struct ObjectEventEntry {
    uint16_t head;   // kind, disabled, sub-code, variant, layer, length
    int16_t delay;   // 2: frames; 0 fires at once
    uint8_t eventId; // 4
    uint8_t spare5[3];
    // 8: the payload the event handler gets (a sound record, an effect
    // command or a typed record, by kind)
};
static_assert(sizeof(ObjectEventEntry) == 8);
static_assert(offsetof(ObjectEventEntry, eventId) == 4);
constexpr uint32_t kObjectEventPayload = 8;

// Head word fields.
inline uint32_t PHYSOB_EntryKind(uint16_t head) {
    return head & 3u;
}
constexpr uint16_t kEventEntryDisabled = 0x4;
inline uint32_t PHYSOB_EntryVariant(uint16_t head) {
    return (head >> 9) & 3u;
}
inline uint32_t PHYSOB_EntryLayer(uint16_t head) {
    return (head >> 11) & 1u;
}
// In 32-bit words.
inline uint32_t PHYSOB_EntryLength(uint16_t head) {
    return head >> 12;
}
constexpr uint16_t kEventTableEnd = 0xFFFF;
constexpr uint8_t kNoEvent = 255;

// The animation message code of an event.
constexpr int32_t kAnimMessageEvent = 6;
constexpr int32_t kAnimMessageEnded = 1;
constexpr int32_t kAnimMessageLooped = 2;

// Frame events of animations as physical objects read them, packed into the
// 4-byte information word handed to event callbacks with code 6: the kind
// (the event head's bits 0-1), the sub-code (its bits 4-8: for sound events
// the variant, 0 any), the value and an extra byte, the kind lowest.
using EventInfo = uint32_t;
void PHYSOB_PackEventInfo(EventInfo* out, uint16_t head, uint8_t value, uint8_t extra);
// The parts of an information word.
inline uint8_t PHYSOB_EventKind(EventInfo info) {
    return uint8_t(info);
}
inline uint8_t PHYSOB_EventSubCode(EventInfo info) {
    return uint8_t(info >> 8);
}
inline uint8_t PHYSOB_EventValue(EventInfo info) {
    return uint8_t(info >> 16);
}
inline uint8_t PHYSOB_EventExtra(EventInfo info) {
    return uint8_t(info >> 24);
}

// Walks the object's event table in order, at most its counted entries and
// never past the end word or an entry of length 0, calling
// visit(index, entry) until it answers false. Families that match entries
// by rules of their own walk the table through this, once.
template <class Visit>
void PHYSOB_ForEachEventEntry(const Instance* instance, Visit visit);

// The entry of the object's table at index, or null past its end.
const ObjectEventEntry* PHYSOB_EventEntry(const Instance* instance, int32_t index);

// Fires event eventId (255: none) at the instance: every entry of its
// object's table with that id, on the layer of section 0's event target,
// with the variant bits 9-10 of variantBits, not muted by the target and
// not disabled. Entries without delay go to the target's callback at once,
// the others wait in the record's pending slots. With a position, the
// effects the event runs happen there.
void PHYSOB_TriggerEvent(Instance* instance, uint32_t eventId, uint32_t value, uint32_t variantBits,
                         const Vector* position);
// Queues entry entryIndex to fire after delay frames; answers the slot, or
// 8 when all are taken (the event is lost).
int32_t PHYSOB_AddPendingEvent(Instance* instance, int32_t entryIndex, float delay, uint8_t value);
// Runs the pending slots down by elapsed frames, firing those that reach 0.
void PHYSOB_TickPendingEvents(Instance* instance, float elapsed);
// Hands entry entryIndex to section 0's event target.
void PHYSOB_FirePendingEvent(Instance* instance, int32_t entryIndex, uint8_t value);
// The animation event handler most families put on section 0: an ended
// animation sets the header's flag 0x100000, a typed re-attach event
// re-attaches the instance to its parent at a segment, everything else
// goes to the instance's own handler.
void PHYSOB_AnimEventCallback(AnimSection* section, int32_t layer, int32_t messageKind, intptr_t info,
                              intptr_t payload, void* instance);

// The table walk, here so that callers can inline their visits.
const uint8_t* PHYSOB_EventTableOf(const Instance* instance, int32_t* count);

template <class Visit>
void PHYSOB_ForEachEventEntry(const Instance* instance, Visit visit) {
    int32_t count = 0;
    const uint8_t* at = PHYSOB_EventTableOf(instance, &count);
    for (int32_t index = 0; at && index < count; ++index) {
        const auto* entry = reinterpret_cast<const ObjectEventEntry*>(at);
        if (entry->head == kEventTableEnd || PHYSOB_EntryLength(entry->head) == 0) return;
        if (!visit(index, entry)) return;
        at += 4 * PHYSOB_EntryLength(entry->head);
    }
}

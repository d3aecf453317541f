/*
 * Matches an event id against the entries of an object's event table and hands those that fit to
 * the callback on section 0's first layer. PHYSOB_TriggerEvent fires an entry without delay at
 * once and parks the others in the pending slots of the instance's record.
 * PHYSOB_TickPendingEvents has to run with the elapsed frames for these to fire; a slot keeps the
 * table index, not the entry, so the entry is looked up again at that point.
 * PHYSOB_AnimEventCallback is a receiver for such events and for the animation's own end and loop
 * messages.
 */
#include "objects/physob_events.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/trace/call_record.h"
#include "fx/event_position.h"
#include "objects/physical_objects.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/lite_instance.h"
#include "world/units/object_format.h"

namespace {

constexpr uint16_t kTypedReattach = 21;
constexpr uint32_t kKindTyped = 2;

// Section 0's first layer holds the event target: its callback and user
// data, its muting bits and its layer number.
AnimLayer* EventTarget(Instance* instance) {
    // A layer without a callback counts as no target, so callers may call target->callback
    // unchecked.
    AnimComponent* anim = instance->anim;
    if (!anim || anim->count < 1 || !anim->sections) return nullptr;
    AnimSection& section = anim->sections[0];
    if (section.layerCount < 1 || !section.layers || !section.layers[0].callback) return nullptr;
    return &section.layers[0];
}

// Kinds 0 and 3 share one mute bit and kind 1 has its own; kind 2, the typed records, can't be
// muted.
bool Muted(uint32_t kind, uint32_t eventFlags) {
    if (kind == 0 || kind == 3) return (eventFlags & kLayerEventMuteKind03) != 0;
    if (kind == 1) return (eventFlags & kLayerEventMuteKind1) != 0;
    return false;
}

void Fire(AnimLayer* target, const ObjectEventEntry* entry, uint8_t value) {
    EventInfo info;
    PHYSOB_PackEventInfo(&info, entry->head, value, 0);
    const uint8_t* payload = reinterpret_cast<const uint8_t*>(entry) + kObjectEventPayload;
    target->callback(target->section, target->dataSection, kAnimMessageEvent, intptr_t(info),
                     reinterpret_cast<intptr_t>(payload), target->callbackData);
}

}  // namespace

const uint8_t* PHYSOB_EventTableOf(const Instance* instance, int32_t* count) {
    const ObjectData* object = instance ? instance->object : nullptr;
    if (!object || !object->records) {
        *count = 0;
        return nullptr;
    }
    *count = int32_t(object->recordCount);
    return reinterpret_cast<const uint8_t*>(object->records.Get());
}

// Head 0x1053 with value 7 and extra 0 packs to 0x00070503: kind 3, sub-code 5, then the value.
void PHYSOB_PackEventInfo(EventInfo* out, uint16_t head, uint8_t value, uint8_t extra) {
    *out = uint32_t(head & 3u) | uint32_t((head >> 4) & 0x1Fu) << 8 | uint32_t(value) << 16 | uint32_t(extra) << 24;
}

// Entries vary in length, so an index is reached only by walking from the start; a negative index
// matches nothing and gives null.
const ObjectEventEntry* PHYSOB_EventEntry(const Instance* instance, int32_t index) {
    const ObjectEventEntry* found = nullptr;
    PHYSOB_ForEachEventEntry(instance, [&](int32_t i, const ObjectEventEntry* entry) {
        if (i != index) return true;
        found = entry;
        return false;
    });
    return found;
}

void PHYSOB_TriggerEvent(Instance* instance, uint32_t eventId, uint32_t value, uint32_t variantBits,
                         const Vector* position) {
    TRACE_NoteCallf("PHYSOB_TriggerEvent %u %u", eventId, value);
    if (eventId == kNoEvent || !instance) return;
    // Set before the target is looked up, so it changes even when nothing fires; without a
    // position the earlier one stays in force.
    if (position) FX_EventPosition = *position;
    // The event target lives in the animation component, so a lite instance that has none yet gets
    // one before the lookup.
    if (!instance->anim && (instance->flags & INSTANCE_FLAG_LITE)) LITE_CreateAnim(instance, instance->model);
    AnimLayer* target = EventTarget(instance);
    if (!target) return;
    const bool onDemand = (instance->flags & INSTANCE_FLAG_LITE) != 0;
    // The same bit positions as in an entry's head: variantBits 0x400 selects the entries of
    // variant 2.
    const uint32_t variant = (variantBits >> 9) & 3u;
    PHYSOB_ForEachEventEntry(instance, [&](int32_t index, const ObjectEventEntry* entry) {
        const uint16_t head = entry->head;
        if (entry->eventId != eventId || PHYSOB_EntryLayer(head) != target->dataSection ||
            PHYSOB_EntryVariant(head) != variant || Muted(PHYSOB_EntryKind(head), target->eventFlags) ||
            (head & kEventEntryDisabled))
            return true;
        // Lite instances get only the entries with delay 0; their delayed ones are dropped, not
        // queued.
        if (entry->delay == 0)
            Fire(target, entry, uint8_t(value));
        else if (!onDemand)
            PHYSOB_AddPendingEvent(instance, index, float(entry->delay), uint8_t(value));
        // The walk goes on after a match, since several entries may share one event id.
        return true;
    });
}

int32_t PHYSOB_AddPendingEvent(Instance* instance, int32_t entryIndex, float delay, uint8_t value) {
    PhysObHeader* header = PHYSOB_Header(instance);
    // A missing record gives the same answer as a full set of slots.
    if (!header) return kPhysObPendingSlots;
    for (int32_t s = 0; s < kPhysObPendingSlots; ++s) {
        PendingEventSlot& slot = header->pending[s];
        // Only -1 marks a free slot. A zeroed slot would count as waiting for entry 0, so the
        // slots of a new record must be set to -1 first.
        if (slot.eventIndex != -1) continue;
        slot.eventIndex = int16_t(entryIndex);
        slot.delay = delay;
        slot.value = value;
        return s;
    }
    return kPhysObPendingSlots;
}

void PHYSOB_TickPendingEvents(Instance* instance, float elapsed) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!header) return;
    for (PendingEventSlot& slot : header->pending) {
        if (slot.eventIndex == -1) continue;
        slot.delay -= elapsed;
        // A delay of 2 ticked by 1 frame goes to 1, then to 0, and fires on the second tick.
        if (slot.delay > 0.0f) continue;
        const int32_t index = slot.eventIndex;
        // Freed before the call, so that an event queued from inside the callback can take this
        // slot again. If it lands in a later slot, this same pass already counts it down.
        slot.eventIndex = -1;
        PHYSOB_FirePendingEvent(instance, index, slot.value);
    }
}

// The mute and disabled bits were tested when the entry was queued and aren't tested again here.
void PHYSOB_FirePendingEvent(Instance* instance, int32_t entryIndex, uint8_t value) {
    AnimLayer* target = EventTarget(instance);
    if (!target) return;
    if (const ObjectEventEntry* entry = PHYSOB_EventEntry(instance, entryIndex)) Fire(target, entry, value);
}

void PHYSOB_AnimEventCallback(AnimSection* section, int32_t layer, int32_t messageKind, intptr_t info,
                              intptr_t payload, void* data) {
    Instance* instance = static_cast<Instance*>(data);
    if (!instance) return;
    if (messageKind == kAnimMessageEnded) {
        if (PhysObHeader* header = PHYSOB_Header(instance)) header->flags |= kPhysObAnimEnded;
        // An end stops here, while a loop message sets the same flag and still reaches the
        // instance's handler below.
        return;
    }
    // A looping animation's end comes as its wrap: the families that play
    // one looped and wait for its end (a pickup's spin) hear it there.
    if (messageKind == kAnimMessageLooped)
        if (PhysObHeader* header = PHYSOB_Header(instance)) header->flags |= kPhysObAnimEnded;
    if (messageKind == kAnimMessageEvent && PHYSOB_EventKind(uint32_t(info)) == kKindTyped && payload) {
        const uint8_t* record = reinterpret_cast<const uint8_t*>(payload);
        uint16_t type;
        memcpy(&type, record, 2);
        if (type == kTypedReattach) {
            // The parent is read before the detach, so the attach doesn't depend on what the
            // detach leaves in the instance.
            if (Instance* parent = instance->parent) {
                int16_t segment;
                memcpy(&segment, record + 2, 2);
                INSTANCE_Detach(instance);
                INSTANCE_Attach(instance, parent, segment);
            }
            // The event counts as handled even when there is no parent to attach to.
            return;
        }
        // Other typed events go on with the sub-code byte cleared: 0x00070502 becomes 0x00070002.
        INSTANCE_AnimEventCallback(section, layer, messageKind, intptr_t(uint32_t(info) & 0xFFFF00FFu), payload,
                                   instance);
        return;
    }
    INSTANCE_AnimEventCallback(section, layer, messageKind, info, payload, instance);
}

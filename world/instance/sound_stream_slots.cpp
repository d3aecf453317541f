/*
 * Manages two kinds of sound tied to instances. Streams live in a fixed table inside the game
 * tracker: registering reserves a slot, and the update creates and starts its stream, keeps it at
 * the instance's position and frees the slot when the owner or the stream is gone. Playing an
 * already created stream fills a slot and starts it at once. Attached sounds hang on a linked list
 * per instance, which its own update moves along and prunes of finished sounds.
 */
#include "world/instance/sound_stream_slots.h"

#include <cstdio>
#include <cstring>

#include "audio/playing_sounds.h"
#include "audio/sound_groups.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "platform/pc/fatal_error.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/instance/instance.h"

namespace {

constexpr int32_t kStreamCreateA = 10;
constexpr int32_t kStreamCreateB = 1;

// A node of an instance's attached-sound list; the list's head is a 4-byte
// allocation of its own, made with the first sound.
struct AttachedSound {
    int32_t sound;
    Ptr32<AttachedSound> next;
};
static_assert(sizeof(AttachedSound) == 8);
using AttachedHead = Ptr32<AttachedSound>;

SoundStreamSlot* Slots() {
    return reinterpret_cast<SoundStreamSlot*>(g_gameTracker.instanceSounds);
}

// The pointer alone does not prove ownership: the serial noted at registration must still match
// the instance's. The slot must have an instance.
bool StillOwned(const SoundStreamSlot& slot) {
    return !slot.stopRequested && slot.instance->serial == slot.serial;
}

void StartAndPlace(SoundStreamSlot* slot) {
    slot->started = 1;
    EVENT_StartSoundStreamQuiet(slot->streamId);
    EVENT_PlaceSoundStream(slot->streamId, slot->instance->position, slot->volume, slot->radius);
}

}  // namespace

SoundStreamSlot* STREAMSLOT_Get(int32_t index) {
    return &Slots()[index];
}

void STREAMSLOT_Clear() {
    TRACE_NoteCall("STREAMSLOT_Clear");
    memset(g_gameTracker.instanceSounds, 0, sizeof g_gameTracker.instanceSounds);
}

// Slots registered without a key hold 0, so key 0 finds the first of those in use.
SoundStreamSlot* STREAMSLOT_FindByKey(int32_t key) {
    for (int32_t i = 0; i < kSoundStreamSlots; ++i)
        if (Slots()[i].instance && Slots()[i].key == key) return &Slots()[i];
    return nullptr;
}

// An instance holds at most one slot, and a non-zero key belongs to one slot. The free slot is
// taken only after the whole table has been scanned, so a duplicate further on still refuses.
SoundStreamSlot* STREAMSLOT_Register(Instance* instance, const char* name, int32_t radius, int32_t volume,
                                     int32_t key) {
    SoundStreamSlot* free = nullptr;
    for (int32_t i = 0; i < kSoundStreamSlots; ++i) {
        SoundStreamSlot& slot = Slots()[i];
        if (slot.instance == instance) return nullptr;
        if (key != 0 && slot.instance && slot.key == key) return nullptr;
        if (!slot.instance && !free) free = &slot;
    }
    if (!free) return nullptr;
    *free = SoundStreamSlot{};
    free->instance = instance;
    free->serial = instance->serial;
    free->radius = int16_t(radius);
    free->volume = int16_t(volume);
    free->key = key;
    snprintf(free->name, sizeof free->name, "%s", name ? name : "");
    return free;
}

void STREAMSLOT_ClearSlot(SoundStreamSlot* slot) {
    *slot = SoundStreamSlot{};
}

void STREAMSLOT_UpdateAll() {
    TRACE_NoteCall("STREAMSLOT_UpdateAll");
    // At zero effects volume the whole update is skipped: no slot is started, moved or freed.
    if (SOUND_GetSfxVolume() == 0) return;
    bool created = false;
    for (int32_t i = 0; i < kSoundStreamSlots; ++i) {
        SoundStreamSlot* slot = &Slots()[i];
        if (!slot->instance) continue;
        if (slot->streamId) {
            const int32_t id = slot->streamId;
            if (StillOwned(*slot) &&
                (!slot->started || EVENT_IsSoundStreamHeld(id) || EVENT_IsSoundStreamActive(id))) {
                EVENT_PlaceSoundStream(id, slot->instance->position, slot->volume, slot->radius);
            } else {
                EVENT_DestroySoundStream(id);
                STREAMSLOT_ClearSlot(slot);
            }
            continue;
        }
        if (!StillOwned(*slot)) {
            STREAMSLOT_ClearSlot(slot);
            continue;
        }
        if (created) continue;
        // Set before the attempt, so a failed creation also uses up this call's single turn; three
        // new slots need three calls.
        created = true;
        slot->streamId = EVENT_CreateSoundStream(slot->name, slot->instance->unitId, kStreamCreateA, kStreamCreateB);
        if (!slot->streamId) {
            STREAMSLOT_ClearSlot(slot);
            continue;
        }
        StartAndPlace(slot);
    }
}

// Takes charge of the stream: when no slot can be had, because the table is full or the instance
// already has one, the stream is released at once.
void INSTANCE_PlaySoundStream(Instance* instance, int32_t streamId, int32_t volume, int32_t radius) {
    if (streamId == 0) PC_FatalError("Trying to play non-created sound stream");
    SoundStreamSlot* slot = STREAMSLOT_Register(instance, EVENT_GetSoundStreamName(streamId), radius, volume, 0);
    if (!slot) {
        EVENT_ReleaseSoundStreamQuiet(streamId);
        return;
    }
    slot->streamId = streamId;
    StartAndPlace(slot);
}

// A sound that cannot get a node is not attached.
void INSTANCE_AddAttachedSound(void** list, int32_t sound) {
    if (!*list) {
        AttachedHead* head = static_cast<AttachedHead*>(MEM_Alloc(sizeof(AttachedHead)));
        if (!head) return;
        *head = nullptr;
        *list = head;
    }
    AttachedHead* head = static_cast<AttachedHead*>(*list);
    AttachedSound* node = static_cast<AttachedSound*>(MEM_Alloc(sizeof(AttachedSound)));
    if (!node) return;
    node->sound = sound;
    node->next = *head;
    *head = node;
}

// The link is the pointer that leads to the node, so unlinking needs no previous node. With A, B,
// C and B finished, A's next becomes C and the link stays put, so C is tested next. An emptied
// list keeps its head.
void INSTANCE_UpdateAttachedSounds(void** list, Instance* instance) {
    AttachedHead* head = static_cast<AttachedHead*>(*list);
    if (!head) return;
    Ptr32<AttachedSound>* link = head;
    while (AttachedSound* node = *link) {
        if (SOUND_IsPlaying(node->sound)) {
            SOUND_SetPositionKeepLevels(instance->position, node->sound);
            link = &node->next;
        } else {
            *link = node->next;
            MEM_Free(node);
        }
    }
}

void INSTANCE_FreeAttachedSounds(Instance* instance) {
    AttachedHead* head = static_cast<AttachedHead*>(instance->attachedSounds);
    if (!head) return;
    for (AttachedSound* node = *head; node;) {
        AttachedSound* next = node->next;
        MEM_Free(node);
        node = next;
    }
    MEM_Free(head);
    // Cleared so that a second call returns at once instead of freeing the head again.
    instance->attachedSounds = nullptr;
}

#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"
#include "world/game_tracker.h"

struct Instance;

// Long sounds of instances play as sound streams through two slots in the
// game tracker. A slot lives from its registration until its stream ends,
// its instance goes (its serial no longer matches) or a stop is asked.
struct SoundStreamSlot {
    Ptr32<Instance> instance;  // null: the slot is free
    uint32_t serial;           // the instance's when it registered
    int32_t streamId;          // 0: no stream yet
    int16_t radius;
    int16_t volume;
    int32_t key;
    uint8_t started;
    uint8_t stopRequested;
    char name[128];
};
static_assert(sizeof(SoundStreamSlot) == kInstanceSoundSlotSize);
constexpr int kSoundStreamSlots = 2;

// The tracker's two slots.
SoundStreamSlot* STREAMSLOT_Get(int32_t index);
// Empties both slots (start of a level).
void STREAMSLOT_Clear();
// The slot holding the key, or null.
SoundStreamSlot* STREAMSLOT_FindByKey(int32_t key);
// The first free slot for the instance's stream; null when a slot already
// belongs to the instance, when a non-zero key is taken, or when both are in
// use.
SoundStreamSlot* STREAMSLOT_Register(Instance* instance, const char* name, int32_t radius, int32_t volume,
                                     int32_t key);
void STREAMSLOT_ClearSlot(SoundStreamSlot* slot);
// Once per frame: streams follow their instances, ended ones are destroyed
// and at most one new stream is created. Nothing happens while the effects
// volume is 0.
void STREAMSLOT_UpdateAll();

// A level service: plays a created stream at the instance. An id of 0 ends
// the program; without a free slot the stream is released.
void INSTANCE_PlaySoundStream(Instance* instance, int32_t streamId, int32_t volume, int32_t radius);

// The sounds that follow an instance: moved with it each frame while they
// play, their nodes freed when they end. Removing the instance frees the
// list and its nodes without stopping the sounds.
void INSTANCE_AddAttachedSound(void** list, int32_t sound);
void INSTANCE_UpdateAttachedSounds(void** list, Instance* instance);
void INSTANCE_FreeAttachedSounds(Instance* instance);

#pragma once
// Equipment objects for tests: kit objects whose data blocks are equipment
// records, born and put in the player's slots. The equipment objects' own
// class comes with the physical objects; until then a test's object answers
// the queries the player asks (47 and, for weapons, 48; 73 and 74 for
// pickups) from a record it keeps, whose first fields are the object's
// count and loaded rounds.
#include <new>
#include <type_traits>

#include "core/memory/allocator.h"

#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/player_object.h"
#include "tools/player/equipment_kit.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace equiptest {

struct TestEquipment {
    EquipmentRecord record;  // first: the player reads it as the object's record
    bool weapon = false;
    bool collectable = true;
    // What the object was told: the last message and its payload.
    uint32_t lastMessage = 0;
    uint32_t lastPayload = 0;
    int32_t messages = 0;
};
// The class frees the record without destroying it.
static_assert(std::is_trivially_destructible_v<TestEquipment>);

inline TestEquipment* RecordOf(Instance* instance) {
    return static_cast<TestEquipment*>(instance->classData);
}

inline uint64_t EquipmentQuery(Instance* instance, uint32_t code) {
    TestEquipment* e = RecordOf(instance);
    const uint8_t* block = instance->object ? instance->object->dataBlock.Get() : nullptr;
    switch (code) {
        case kQueryEquipmentRecord:
            return block ? uint32_t(uintptr_t(block + kEquipRecordOffset)) : 0;
        case kQueryItemRecord:
            return e->weapon && block ? uint32_t(uintptr_t(block + kWeaponRecordOffset)) : 0;
        case kQueryCollectable:
            return e->collectable ? 1 : 0;
        case kQueryAmount:  // a weapon's loaded cartridges, an item's count
            return e->weapon ? e->record.loaded : uint64_t(int64_t(e->record.count));
        case kQueryUsable:
            return 1;
        default:
            return 0;
    }
}

// Besides noting it, the object does what an equipment item does with the
// messages that change its counts: a set count, a shot spending a loaded
// cartridge, a reload filling the clip by the count the payload holds (all
// of the clip without one: an unlimited weapon), as a hand-held weapon does.
inline uint64_t EquipmentMessage(Instance* instance, uint32_t code, uint32_t payload) {
    TestEquipment* e = RecordOf(instance);
    e->lastMessage = code;
    e->lastPayload = payload;
    ++e->messages;
    const uint8_t* block = instance->object ? instance->object->dataBlock.Get() : nullptr;
    const EquipmentData* data = block ? reinterpret_cast<const EquipmentData*>(block) : nullptr;
    if (code == 0x40076) e->record.count = int16_t(payload);
    if (code == 0x800120 && e->weapon && e->record.loaded > 0) --e->record.loaded;
    if (code == 0x800127 && e->weapon && data) {
        int32_t want = data->clipSize - e->record.loaded;
        if (const uint16_t* count = reinterpret_cast<const uint16_t*>(uintptr_t(payload)))
            if (want > *count) want = *count;
        if (want > 0) e->record.loaded = uint8_t(e->record.loaded + want);
    }
    return 0;
}

// Makes a born instance an equipment object with a count and loaded rounds.
inline Instance* MakeEquipment(Instance* instance, bool weapon, int16_t count = 0, uint8_t loaded = 0) {
    if (!instance) return nullptr;
    // The record takes the place of the object class's own data on the
    // game's heap, and goes as that would: the class frees it with the
    // instance.
    void* block = MEM_Alloc(sizeof(TestEquipment));
    if (!block) return nullptr;
    if (instance->classData) MEM_Free(instance->classData);
    TestEquipment& e = *new (block) TestEquipment();
    e.weapon = weapon;
    e.record.count = count;
    e.record.loaded = loaded;
    instance->classData = &e;
    instance->queryHandler = EquipmentQuery;
    instance->messageHandler = EquipmentMessage;
    return instance;
}

// A weapon record: the slot, its ammunition type and clip, its flags.
inline EquipmentData Weapon(int8_t slot, int8_t ammoType, uint8_t clip, uint32_t flags = 0) {
    EquipmentData data = PLAYERKIT_EmptyEquipment();
    data.slot = slot;
    data.ammoType = ammoType;
    data.clipSize = clip;
    data.weaponFlags = flags;
    data.counterKind = 0;
    return data;
}

// An item record: the slot, its most and what a pickup adds.
inline EquipmentData Item(int8_t slot, int16_t maxCount, int16_t perPickup) {
    EquipmentData data = PLAYERKIT_EmptyEquipment();
    data.slot = slot;
    data.maxCount = maxCount;
    data.countPerPickup = perPickup;
    return data;
}

}  // namespace equiptest

/*
 * Keeps an item's count and attachment in class data that init allocates and teardown frees. Init
 * must run first: without the data the other functions do nothing or answer 0. Messages change the
 * count and the parent, the process step then copies the parent's position, and queries report the
 * count and the address of the equipment record.
 */
#include "objects/equipment_item.h"

#include "core/memory/allocator.h"
#include "player/equipment/equipment_data.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {


EquipmentItemData* Data(Instance* instance) {
    return instance ? static_cast<EquipmentItemData*>(instance->classData) : nullptr;
}

// The object's block, only when it holds every field of the records.
const EquipmentData* Block(const Instance* instance) {
    const ObjectData* object = instance->object;
    if (!object || !object->dataBlock || OBJECT_DataBlockBytes(object) < kEquipmentDataSize) return nullptr;
    return reinterpret_cast<const EquipmentData*>(object->dataBlock.Get());
}

uint64_t Address(const void* p) {
    // Zero-extends the low 32 bits, the width in which message payloads here carry addresses.
    return uint64_t(uint32_t(uintptr_t(p)));
}

}  // namespace

void EQUIPITEM_Init(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        if (instance->classData) MEM_Free(instance->classData);
        // Cleared after the free, so a repeated teardown frees nothing twice and later calls find
        // no data.
        instance->classData = nullptr;
        return;
    }
    instance->flags |= INSTANCE_FLAG_CLASS_INIT;
    auto* data = static_cast<EquipmentItemData*>(MEM_Alloc(sizeof(EquipmentItemData)));
    if (!data) return;
    *data = EquipmentItemData{};
    instance->classData = data;
}

void EQUIPITEM_Process(Instance* instance, GameTracker*) {
    EquipmentItemData* data = Data(instance);
    const Instance* parent = data ? INSTANCE_RefGet(&data->parent) : nullptr;
    // Only the position follows the parent; when the reference gives none, the item stays where it
    // was.
    if (parent) instance->position = parent->position;
}

uint64_t EQUIPITEM_Query(Instance* instance, uint32_t code) {
    EquipmentItemData* data = Data(instance);
    const EquipmentData* block = Block(instance);
    if (!data || !block) return 0;
    switch (code) {
        case kQueryEquipmentRecord:
            return Address(reinterpret_cast<const uint8_t*>(block) + kEquipRecordOffset);
        case kQueryAmount:
            // A negative count would wrap in 16 bits, -1 becoming 65535, so it is answered as 0.
            return uint64_t(uint16_t(data->count < 0 ? 0 : data->count));
        case kQueryUsable:
            return 1;
        case kQueryHookedObject:
        case kQueryLinked:
            return 0;
        default:
            return 0;
    }
}

uint64_t EQUIPITEM_Message(Instance* instance, uint32_t code, uint32_t payload) {
    EquipmentItemData* data = Data(instance);
    const EquipmentData* block = Block(instance);
    if (!data) return 0;
    switch (code) {
        case kMsgItemSetCount:
            // Drops bit 15 so that the stored count cannot be negative: 0x8005 becomes 5.
            data->count = int16_t(payload & 0x7FFF);
            break;
        case kMsgItemOneMore:
            // The limit lives in the object's block, so without a block the count stays as it is.
            if (block && data->count < block->maxCount) ++data->count;
            break;
        case kMsgItemUse:
            if (data->count > 0) --data->count;
            break;
        case kMsgAttach:
        case kMsgAttachAlso: {
            const uint32_t* words = reinterpret_cast<const uint32_t*>(uintptr_t(payload));
            // A null payload keeps the previous attachment.
            if (!words) break;
            data->segment = int32_t(words[3]);
            INSTANCE_RefSet(&data->parent, reinterpret_cast<Instance*>(uintptr_t(words[4])));
            break;
        }
        case kMsgResume:
            instance->flags &= ~INSTANCE_FLAG_HIDDEN;
            break;
        case kMsgPause:
            instance->flags |= INSTANCE_FLAG_HIDDEN;
            break;
        default:
            break;
    }
    return 0;
}

#include "objects/equipment_item.h"

#include <cstdio>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "core/util/text.h"
#include "player/equipment/equipment_data.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

// The named-object rows from the first weapon on are carried items.
constexpr int32_t kFirstItemRow = 6;
// Ammunition types index her nine reserves.
constexpr int32_t kEquipmentAmmoTypes = 9;

constexpr uint32_t kMessageSetCount = 0x40076;
constexpr uint32_t kMessageOneMore = 0x40070;
constexpr uint32_t kMessageAttach = 0x800002;
constexpr uint32_t kMessageAttachAlso = 0x800003;
constexpr uint32_t kMessageShow = 0x800021;
constexpr uint32_t kMessageHide = 0x800022;
constexpr uint32_t kMessageUse = 0x800120;
constexpr uint32_t kMessageReload = 0x800127;
constexpr uint32_t kQueryUsable = 313;
constexpr uint32_t kQueryHooked = 50;
constexpr uint32_t kQueryLinked = 221;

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
    return uint64_t(uint32_t(uintptr_t(p)));
}

}  // namespace

bool EQUIPITEM_IsItemName(const char* name) {
    if (!name) return false;
    for (int32_t row = kFirstItemRow; row < kNamedObjectCount && g_namedObjects[row].name; ++row)
        if (UTIL_CompareNoCase(g_namedObjects[row].name, name) == 0) return true;
    return false;
}

bool EQUIPITEM_IsWeaponName(const char* name) {
    static constexpr char kSuffix[] = "_rbweapon";
    const size_t n = name ? strlen(name) : 0, k = sizeof kSuffix - 1;
    return n > k && UTIL_CompareNoCase(name + n - k, kSuffix) == 0 && EQUIPITEM_IsItemName(name);
}

void EQUIPITEM_CheckObjectData(const SectionBounds& bounds, const ObjectData* object) {
    const uint8_t* block = object ? object->dataBlock.Get() : nullptr;
    // Blocks that end before the records (pickups) are read field by field.
    if (!block || OBJECT_DataBlockBytes(object) < kEquipmentDataSize) return;
    const auto* data = reinterpret_cast<const EquipmentData*>(block);
    if (data->ammoType < -1 || data->ammoType >= kEquipmentAmmoTypes) {
        char problem[64];
        snprintf(problem, sizeof problem, "is %d, not -1 to %d", int(data->ammoType), int(kEquipmentAmmoTypes - 1));
        bounds.Fail("equipment ammunition type", problem);
    }
    const struct {
        int8_t anim;
        const char* name;
    } anims[] = {{data->drawAnim, "equipment draw animation"},
                 {data->readyAnim, "equipment ready animation"},
                 {data->putAwayAnim, "equipment put-away animation"},
                 {data->fireAnim, "equipment fire animation"},
                 {data->fireAnimSecond, "equipment second-hand fire animation"},
                 {data->reloadAnim, "equipment reload animation"},
                 {data->altFireAnim, "equipment alternate fire animation"},
                 {data->altFireAnimSecond, "equipment alternate second-hand fire animation"}};
    for (const auto& a : anims) {
        if (a.anim >= -1 && a.anim < object->animCount) continue;
        char problem[64];
        snprintf(problem, sizeof problem, "is %d, beyond the object's %d animations", int(a.anim),
                 int(object->animCount));
        bounds.Fail(a.name, problem);
    }
}

void EQUIPITEM_Init(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        if (instance->classData) MEM_Free(instance->classData);
        instance->classData = nullptr;
        return;
    }
    instance->flags |= INSTANCE_FLAG_CLASS_INIT;
    auto* data = static_cast<EquipmentItemData*>(MEM_Alloc(sizeof(EquipmentItemData)));
    if (!data) return;
    *data = EquipmentItemData{};
    const EquipmentData* block = Block(instance);
    data->weapon = block && instance->object && EQUIPITEM_IsWeaponName(instance->object->name.Get()) ? 1 : 0;
    // A weapon comes with its clip loaded.
    if (data->weapon) data->loaded = block->clipSize;
    instance->classData = data;
}

void EQUIPITEM_Process(Instance* instance, GameTracker*) {
    EquipmentItemData* data = Data(instance);
    const Instance* parent = data ? INSTANCE_RefGet(&data->parent) : nullptr;
    if (parent) instance->position = parent->position;
}

uint64_t EQUIPITEM_Query(Instance* instance, uint32_t code) {
    EquipmentItemData* data = Data(instance);
    const EquipmentData* block = Block(instance);
    if (!data || !block) return 0;
    switch (code) {
        case kQueryEquipmentRecord:
            return Address(reinterpret_cast<const uint8_t*>(block) + kEquipRecordOffset);
        case kQueryWeaponRecord:
            return data->weapon ? Address(reinterpret_cast<const uint8_t*>(block) + kWeaponRecordOffset) : 0;
        case kQueryAmount:
            return data->weapon ? data->loaded : uint64_t(uint16_t(data->count < 0 ? 0 : data->count));
        case kQueryUsable:
            return 1;
        case kQueryHooked:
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
        case kMessageSetCount:
            data->count = int16_t(payload & 0x7FFF);
            break;
        case kMessageOneMore:
            if (block && data->count < block->maxCount) ++data->count;
            break;
        case kMessageUse:
            // Unlimited weapons never run dry; items spend one of their count.
            if (data->weapon) {
                if (data->loaded > 0 && !(block && (block->weaponFlags & WEAPONFLAG_UNLIMITED))) --data->loaded;
            } else if (data->count > 0) {
                --data->count;
            }
            break;
        case kMessageReload: {
            if (!data->weapon || !block) break;
            int32_t want = block->clipSize - data->loaded;
            // The payload points at her reserve of the weapon's ammunition;
            // none means the clip fills from nothing.
            if (uint16_t* reserve = reinterpret_cast<uint16_t*>(uintptr_t(payload))) {
                if (want > *reserve) want = *reserve;
                if (want > 0) *reserve = uint16_t(*reserve - want);
            }
            if (want > 0) data->loaded = uint8_t(data->loaded + want);
            break;
        }
        case kMessageAttach:
        case kMessageAttachAlso: {
            const uint32_t* words = reinterpret_cast<const uint32_t*>(uintptr_t(payload));
            if (!words) break;
            data->segment = int32_t(words[3]);
            INSTANCE_RefSet(&data->parent, reinterpret_cast<Instance*>(uintptr_t(words[4])));
            break;
        }
        case kMessageShow:
            instance->flags &= ~INSTANCE_FLAG_HIDDEN;
            break;
        case kMessageHide:
            instance->flags |= INSTANCE_FLAG_HIDDEN;
            break;
        default:
            break;
    }
    return 0;
}

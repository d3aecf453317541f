#include "tools/player/equipment_kit.h"

#include <cstring>

#include "tools/units/section_builder.h"

ObjectDesc PLAYERKIT_EquipmentObject(const std::string& name, int32_t id, const EquipmentData& data) {
    ObjectDesc object;
    object.name = name;
    object.id = id;
    object.dataBlock = [data](SectionBuilder& b) {
        const uint32_t block = b.Reserve(sizeof data, 4);
        memcpy(b.At(block), &data, sizeof data);
        return block;
    };
    return object;
}

EquipmentData PLAYERKIT_EmptyEquipment() {
    EquipmentData data{};
    data.handSegment = data.holsterSegment = data.secondHandSegment = data.secondHolsterSegment = -1;
    data.slot = -1;
    data.counterKind = -1;
    data.ammoType = -1;
    data.closeAimB = -1.0f;
    data.stanceRadius = -1.0f;
    return data;
}

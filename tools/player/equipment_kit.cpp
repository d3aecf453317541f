#include "tools/player/equipment_kit.h"

#include "objects/physical_objects.h"
#include "objects/weapons/weapon.h"
#include "tools/objects/physob_kit.h"
#include "world/units/object_format.h"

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
    data.drawAnim = data.readyAnim = data.putAwayAnim = data.fireAnim = data.fireAnimSecond = data.reloadAnim = -1;
    data.altFireAnim = data.altFireAnimSecond = -1;
    data.slot = -1;
    data.counterKind = -1;
    data.ammoType = -1;
    data.closeAimB = -1.0f;
    data.stanceRadius = -1.0f;
    return data;
}

ObjectDesc PLAYERKIT_WeaponObject(const std::string& name, int32_t id, const EquipmentData& data, float range) {
    ObjectDesc gun;
    gun.name = name;
    gun.id = id;
    // A hand-held weapon (family 0) whose block she reads as her equipment
    // record too: the two share the ammunition type, the clip and the
    // flags, and the weapon's own fields lie where hers are unused.
    gun.flags = kObjectPhysical;
    WeaponData weapon{};
    static_assert(sizeof(EquipmentData) <= sizeof(WeaponData));
    memcpy(static_cast<void*>(&weapon), &data, sizeof data);
    weapon.header.family = kFamilyWeapon;
    weapon.header.magic = kPhysObMagic;
    // No animations of the gun's own: the rows are her arm's.
    weapon.restAnim = weapon.alternateRestAnim = weapon.landingAnim = weapon.fireAnim = -1;
    weapon.emptyAnim = weapon.pickedUpAnim = -1;
    weapon.range = range;
    weapon.shotsPerPull = 1;
    weapon.ballisticTime = -1.0f;
    // Her low-stance pair lies where the weapon's spread limits are: 180
    // either way never redraws a deviation.
    weapon.spreadMin = weapon.spreadMax = 180.0f;
    std::vector<uint8_t> block(sizeof weapon);
    memcpy(block.data(), &weapon, sizeof weapon);
    gun.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    return gun;
}

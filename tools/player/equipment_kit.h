#pragma once
#include <string>

#include "player/equipment/equipment_data.h"
#include "tools/units/object_writer.h"

// An equipment object for the data kit: the object whose data block is the
// given record, laid out whole.
ObjectDesc PLAYERKIT_EquipmentObject(const std::string& name, int32_t id, const EquipmentData& data);
// A hand-held weapon (family 0) firing bullets up to `range`, whose data
// block is both the given record and the weapon's own (no animations of its
// own, one bullet a pull).
ObjectDesc PLAYERKIT_WeaponObject(const std::string& name, int32_t id, const EquipmentData& data, float range);
// A record with nothing set: no segments, no slot, no ammunition type, no
// counter.
EquipmentData PLAYERKIT_EmptyEquipment();

#pragma once
#include <string>

#include "player/equipment/equipment_data.h"
#include "tools/units/object_writer.h"

// An equipment object for the data kit: the object whose data block is the
// given record, laid out whole.
ObjectDesc PLAYERKIT_EquipmentObject(const std::string& name, int32_t id, const EquipmentData& data);
// A record with nothing set: no segments, no slot, no ammunition type, no
// counter.
EquipmentData PLAYERKIT_EmptyEquipment();

#pragma once
#include <cstdint>

#include "world/instance/instance.h"

struct GameTracker;

// The heroine's carried items other than weapons (hand-held weapons are
// physical objects of their own): the grab tool, health packs and the
// levels' items. The item keeps its count; it answers where its equipment
// record lies in its object data, spends one of its count on use, follows
// the segment it is attached to and shows or hides on her body.

// The class data: the count first (the equipment code reads it there), then
// where it hangs.
struct EquipmentItemData {
    int16_t count;
    uint8_t spare;  // where a weapon's loaded cartridges would be
    InstanceRef parent;  // the instance it is attached to
    int32_t segment;
};

// The class's name in the object-class table. Objects named as her items
// (EQUIP_IsItemName) bind to it unless they are physical.
constexpr char kEquipmentItemClass[] = "equipment";

void EQUIPITEM_Init(Instance* instance, GameTracker* tracker);
void EQUIPITEM_Process(Instance* instance, GameTracker* tracker);
uint64_t EQUIPITEM_Query(Instance* instance, uint32_t code);
uint64_t EQUIPITEM_Message(Instance* instance, uint32_t code, uint32_t payload);

#pragma once
#include <cstdint>

#include "world/instance/instance.h"

struct GameTracker;

// The heroine's carried items as objects of their own: weapons, the grab
// tool, health packs and the levels' items. The item keeps its count and
// the cartridges loaded in it; it answers where its equipment and weapon
// records lie in its object data, spends a cartridge (or one of its count)
// on use, fills its clip from the reserve it is handed on a reload, follows
// the segment it is attached to and shows or hides on her body.

// The class data: the count and loaded cartridges first (the equipment
// code reads them there), then where it hangs.
struct EquipmentItemData {
    int16_t count;
    uint8_t loaded;
    uint8_t weapon;  // the object is a weapon: it answers the weapon query
    InstanceRef parent;  // the instance it is attached to
    int32_t segment;
};

// The class's name in the object-class table, and whether a loaded object
// named `name` is one of its objects (the weapon and item rows of the named
// object table).
constexpr char kEquipmentItemClass[] = "equipment";
bool EQUIPITEM_IsItemName(const char* name);
bool EQUIPITEM_IsWeaponName(const char* name);

class SectionBounds;
struct ObjectData;

// The load check of an item's object data: a block that holds the records
// must name an ammunition type of -1 to 8 and animations of its own list
// (or -1); a fault ends the load naming the object.
void EQUIPITEM_CheckObjectData(const SectionBounds& bounds, const ObjectData* object);

void EQUIPITEM_Init(Instance* instance, GameTracker* tracker);
void EQUIPITEM_Process(Instance* instance, GameTracker* tracker);
uint64_t EQUIPITEM_Query(Instance* instance, uint32_t code);
uint64_t EQUIPITEM_Message(Instance* instance, uint32_t code, uint32_t payload);

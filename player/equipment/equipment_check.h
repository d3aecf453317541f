#pragma once

class SectionBounds;
struct ObjectData;

// Her carried items are the named-object rows from the first weapon on:
// whether a loaded object named `name` is one of them.
bool EQUIP_IsItemName(const char* name);

// The load check of an item's equipment block: a block that holds the
// records must name an ammunition type of -1 to 8 and animations of its own
// list (or -1); a fault ends the load naming the object.
void EQUIP_CheckObjectData(const SectionBounds& bounds, const ObjectData* object);

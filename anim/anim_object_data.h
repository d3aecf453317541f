#pragma once
#include <cstdint>

#include "anim/anim_format.h"

class SectionBounds;
struct Instance;
struct ObjectData;

// What the animation system reads of an object's data: the animation list
// (animation numbers to loaded blocks), the animation table (AnimEntry
// rows), the frame-event list of each animation number and the anim-graph
// programs by state number.

// Checks those records of a freshly loaded object before anything follows
// them, and counts the animation list. A fault ends the program with a
// message naming the object and the record.
void ANIM_CheckObjectData(const SectionBounds& bounds, ObjectData* object);

// The loaded block of animation number n, or null (no such number, not
// loaded or not checked yet, or refused).
const AnimData* OBJECT_GetAnimEntry(const ObjectData* object, int32_t n);
// Row n of the animation table, or null (no instance, n outside the table,
// or n with bit 0x8000).
const AnimEntry* ANIM_GetAnimEntry(const Instance* instance, int32_t n);
const AnimEntry* OBJECT_GetAnimTableRow(const ObjectData* object, int32_t n);
// The row a 32-bit address in data names, or null when it is not the start
// of a row of the object's animation table.
const AnimEntry* OBJECT_FindAnimTableRow(const ObjectData* object, uint32_t address);
// The frame-event list of animation number n, or null.
const uint8_t* OBJECT_GetAnimEvents(const ObjectData* object, int32_t n);
// The program of a state number, or null.
const AnimProgram* OBJECT_GetAnimProgram(const ObjectData* object, int32_t state);

// The header vectors of the first animation of a row: the displacement, and
// the rotation as a quaternion.
Vector ANIM_GetTotalDisplacement(const Instance* instance, int32_t row);
Quaternion ANIM_GetTotalRotation(const Instance* instance, int32_t row);

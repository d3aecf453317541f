#pragma once

#include <cstdint>

#include "core/math/vector.h"
#include "world/markers/marker_format.h"

struct StreamUnitData;

// The markers and virtual markers of the loaded units. Positions of markers
// are kept relative to their unit's world offset, so a marker found in a
// neighbouring unit is placed with that unit's offset.

// The index of the marker in the unit, -1 when it has none (0 is never
// found).
int32_t MARKER_IndexOf(const StreamUnitData* data, int32_t id);
// The marker of the unit; when the unit has none and foundIn is given, the
// first loaded unit in slot order that has it. foundIn gets the unit where
// it was found, or null.
UnitMarker* MARKER_Find(StreamUnitData* data, int32_t id, StreamUnitData** foundIn);
// The same, starting in the loaded unit with the id.
UnitMarker* MARKER_FindById(int32_t markerId, int32_t unitId, StreamUnitData** foundIn);
// The marker's position plus the world offset of the unit it was found in;
// false when no loaded unit has it.
bool MARKER_GetWorldPosition(Vector* out, int32_t markerId, int32_t unitId);
bool MARKER_GetRotation(Vector* out, int32_t markerId, int32_t unitId);
// Box corners, world position and rotation (an order-0 triple unless the
// stored rotation turns about z alone).
bool MARKER_GetInfo(Vector* boxMin, Vector* boxMax, Vector* position, Vector* rotation, int32_t markerId,
                    int32_t unitId);
// The marker of this unit only: its stored box corners, its position plus
// the unit's world offset and its rotation as stored; false when the unit has
// no such marker.
bool MARKER_GetBox(Vector* boxMin, Vector* boxMax, Vector* position, Vector* orientation, int32_t markerId,
                   StreamUnitData* data);
// The axis-aligned box around the marker's turned box.
void MARKER_GetWorldBox(Vector* outMin, Vector* outMax, const UnitMarker* marker, const Vector& offset);
// Whether the point lies in the marker's box (bounds included).
bool MARKER_ContainsPoint(const Vector& point, const StreamUnitData* data, const UnitMarker* marker);
// Marks marker `index` of the unit occupied when the point lies in it.
void MARKER_MarkIfContains(const Vector& point, int32_t index, int32_t unitId);
// Clears the occupied flag of every marker of every loaded unit (each frame).
void MARKER_ClearOccupied();
bool MARKER_IsOccupied(StreamUnitData* data, int32_t id);
// Whether the direction's heading falls in a sector (32 of them, the first
// beginning at a heading of pi/2) that either mask admits.
bool MARKER_HeadingInSectors(const Vector& direction, const uint32_t masks[2]);

// Virtual markers, looked for in the unit, then in the loaded units in slot
// order; one found nowhere is fatal.
void VMARKER_Enable(StreamUnitData* data, int32_t id);
void VMARKER_Disable(StreamUnitData* data, int32_t id);
bool VMARKER_IsEnabled(StreamUnitData* data, int32_t id);
bool VMARKER_IsEnabledAt(const StreamUnitData* data, int32_t index);

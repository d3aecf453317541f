#pragma once
#include <cstdint>

struct StreamUnitData;
struct Vector;

// The ground height at a point's x and y over the height tiles of one unit,
// or kNoGround (-0x7FFF) when the unit has no ground there.
int32_t STREAM_GetUnitGroundHeight(const StreamUnitData* data, const Vector& point);
// The same over the loaded units: the given unit (null: none) always, then
// the loaded units seen this drawn frame in slot order, stopping at the
// first that has ground there; the highest of the answers.
int32_t STREAM_GetGroundHeight(const StreamUnitData* data, const Vector& point);

#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct UnitMarkupRecord;

// The markup system takes a unit's markup records, drops them and shifts its
// contents when the world origin moves.
void MARKUP_AddRecords(int32_t count, UnitMarkupRecord* records, int32_t unitId);
void MARKUP_RemoveRecords(int32_t count, UnitMarkupRecord* records);
void MARKUP_ShiftWorld(const Vector& offset);

#pragma once

#include <cstdint>

#include "core/math/vector.h"

struct StreamUnit;

// The markers and attack waves of a unit: linked when it has loaded, moved
// with it.
void ATTACKWAVE_LinkUnit(StreamUnit* slot);
void ATTACKWAVE_MoveUnit(StreamUnit* slot, const Vector& offset);
// The per-frame attack waves of a loaded unit, and the music state of the
// player's unit.
void ATTACKWAVE_UpdateUnit(StreamUnit* slot);
void ATTACKWAVE_UpdateMusicState();
// Clears the occupied flag of every marker of every loaded unit.
void MARKER_ClearOccupied();
// What a signal does to the live wave records of its chains.
void ATTACKWAVE_Release(void* wave);
void ATTACKWAVE_Hold(void* wave);
void ATTACKWAVE_Recall(void* wave);
// The link word of a wave record, through which a signal's chains run.
void* ATTACKWAVE_NextInChain(void* wave);
// A marker's position plus the world offset of the unit it was found in;
// false when no loaded unit has it.
bool MARKER_GetWorldPosition(Vector* out, int32_t marker, int32_t unitId);

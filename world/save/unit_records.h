#pragma once

struct Instance;
struct StreamUnit;

// What saved memory keeps of units and their instances.

// Buffers a loaded unit's saved instance records, then applies its saved
// state.
void SAVE_BufferUnitRecords(StreamUnit* slot);
void SAVE_ApplyUnitState(StreamUnit* slot);
// Writes a dumped unit's record, and an instance's.
void SAVE_WriteUnitRecord(StreamUnit* slot);
void SAVE_WriteInstanceRecord(Instance* instance);
void SAVE_RemoveInstanceRecord(Instance* instance);
// Saved memory takes the level from the unit's name where it has none yet.
void SAVE_SetLevelFromUnitName(const char* name);

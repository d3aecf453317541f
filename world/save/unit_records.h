#pragma once
#include <cstdint>

struct Instance;
struct StreamUnit;
struct StreamUnitData;

// What the record area keeps of the world: a record for each instance whose
// state must survive, and one for each unit whose geometry, attack waves or
// virtual markers changed. All are written at every checkpoint and read back
// when the unit loads again.

// Every instance whose current unit is loaded, then every loaded unit.
void SAVE_WriteAllRecords();
// Writes the instance's record (relative to its current unit's world
// offset), replacing its old one; an instance that needs none keeps what it
// had.
void SAVE_WriteInstanceRecord(Instance* instance);
// Writes the unit's record, or removes it when nothing of the unit changed.
void SAVE_WriteUnitRecord(int32_t unitId, StreamUnitData* data);
// Applies the unit's record to it after it has loaded, before its instances
// are born.
void SAVE_RestoreUnitRecord(StreamUnit* slot);

#pragma once
#include <cstdint>

struct Instance;
struct StreamUnit;
struct StreamUnitData;

// What the record area keeps of the world: a record for each instance whose
// state must survive, and one for each unit whose geometry, attack waves or
// virtual markers changed. All are written at every checkpoint and read back
// when the unit loads again.

// The record an instance gets: none, a full or compact record of its
// placement, flags and data block, or a spline record.
enum SaveRecordChoice {
    SAVERECORD_NONE,
    SAVERECORD_FULL,
    SAVERECORD_COMPACT,
    SAVERECORD_SPLINE,
};
SaveRecordChoice SAVE_ChooseInstanceRecord(Instance* instance);

// Every instance whose current unit is loaded, then every loaded unit.
void SAVE_WriteAllRecords();
// Writes the instance's record (relative to its current unit's world
// offset), replacing its old one; an instance that needs none keeps what it
// had.
void SAVE_WriteInstanceRecord(Instance* instance);
// Fill allocated full and compact records with the instance and its data
// block (the compact record's position and rotation bits are set already).
void SAVE_FillFullRecord(uint8_t* record, const Instance* instance, const uint8_t* block, uint32_t length);
void SAVE_FillCompactRecord(uint8_t* record, const Instance* instance, const uint8_t* block, uint32_t length);
// Writes the unit's record, or removes it when nothing of the unit changed.
void SAVE_WriteUnitRecord(int32_t unitId, StreamUnitData* data);
// Applies the unit's record to it after it has loaded, before its instances
// are born.
void SAVE_RestoreUnitRecord(StreamUnit* slot);

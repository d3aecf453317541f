#pragma once
#include <cstdint>

#include "world/save/save_records_format.h"

struct Instance;
struct StreamUnit;

// The record area of the live image: records back to back from its start to
// the record end. A record never reaches the sentinel; at least one byte
// stays free before it.

// Appends a record of the kind with its size rounded up to 4 bytes and its
// body zeroed. A kind of 7 or more, a size above 16380 and a full area with
// nothing to drop are fatal; the answer is never null.
uint8_t* SAVE_AllocRecord(uint32_t kind, uint32_t size);
// Removes the record; the records behind it move down, and the buffered
// list follows them. A pointer that is not the start of one of the area's
// records (level code hands any word) removes nothing.
void SAVE_RemoveRecord(uint8_t* record);
// Whether the pointer is the start of one of the area's records.
bool SAVE_IsRecord(const void* pointer);
// Removes the first instance record that may be dropped; false when none may.
bool SAVE_DropDroppableRecord();

// Walking the area: the first record and the one after; null at the end.
uint8_t* SAVE_FirstRecord();
uint8_t* SAVE_NextRecord(const uint8_t* record);
// The record end as an offset into the image.
uint32_t SAVE_GetRecordEnd();
// Takes the records from the area's start to `end` (an image offset) as
// they are: answers the end of the last whole, well-formed record, which
// becomes the record end.
uint32_t SAVE_TakeRecordArea(uint32_t end);

// Searches; null when nothing matches.
uint8_t* SAVE_FindInstanceRecord(int32_t introId);  // kind 3 or 4
uint8_t* SAVE_FindUnitRecord(int32_t unitId);
uint8_t* SAVE_FindDataRecord(const Instance* instance);
uint8_t* SAVE_FindSplineRecord(const Instance* instance);
// Removes the first record of kind 2 to 5 keyed by the instance's intro id,
// and only that one.
void SAVE_RemoveInstanceRecord(const Instance* instance);

// The buffered-record list: instance records waiting for their restore.
constexpr int32_t kMaxBufferedIntros = 416;
// Buffers the full and compact records of a unit that has loaded.
void SAVE_BufferUnitRecords(StreamUnit* slot);
// Adds a record (once); a full list is fatal.
void SAVE_BufferIntroRecord(uint8_t* record);
// Restores what it can of the list; the rest stays for the next frame.
void SAVE_RestoreBufferedIntros();
void SAVE_ClearBufferedRecords();
int32_t SAVE_GetBufferedCount();
// Entry i of the list, null when empty.
uint8_t* SAVE_GetBufferedRecord(int32_t index);

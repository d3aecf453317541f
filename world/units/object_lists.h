#pragma once
#include <cstdint>

struct ObjectListRow;

// The per-unit object lists of "\ZOVE\<edition>\objlist.dat", read once.

// Clears the ten unit slots, reads the object name list and the object
// lists. An absent file counts as an empty list; a malformed one is fatal.
void STREAM_LoadObjectLists();
// Frees the lists (the file is read again by the next STREAM_LoadObjectLists).
void STREAM_FreeObjectLists();
// The number of rows; row k belongs to the unit with id k.
int32_t OBJECT_GetUnitObjectListRowCount();
// The row whose unit name matches without regard to case, or null.
ObjectListRow* OBJECT_FindUnitObjectList(const char* unitName);
// Its row number, 0 when there is none.
int32_t OBJECT_GetUnitObjectListIndex(const char* unitName);
// The unit name of a row, empty for a row without a unit or outside the list.
const char* OBJECT_GetUnitObjectListName(int32_t row);
// The list of a row ({s16 count, u16 ids}), null for an unused row or a row
// outside the list.
const int16_t* OBJECT_GetObjectListOfRow(int32_t row);
const int16_t* OBJECT_GetObjectListOf(const ObjectListRow* row);

#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

// The object name list, read from "\ZOVE\<edition>\objectlist.txt": entry i
// holds the name of object id i + 1 and the object's tracker index, -1 while
// it is not tracked. One block of the global allocator: the count, the
// entries, then the name texts.
struct ObjectNameEntry {
    Ptr32<char> name;  // null for an id without a line
    int32_t trackerIndex;
};
static_assert(sizeof(ObjectNameEntry) == 8);

struct ObjectNameList {
    int32_t count;
    ObjectNameEntry entries[1];  // count of them
};

// Object ids are 16-bit; lines with ids outside 1 to this are refused.
constexpr int32_t kMaxObjectId = 0x7FFF;

// Null until the list has been read.
extern ObjectNameList* g_objectNameList;

// Reads the list, replacing the previous one, and refreshes the names that
// the object tracker and the loaded objects point at. A missing file leaves
// an empty list.
void OBJECT_LoadNameList();
// Id (1-based) of the first entry whose name matches without regard to case;
// 0 when none does.
int32_t OBJECT_GetIdByName(const char* name);
// The entry of an id, null outside the list.
ObjectNameEntry* OBJECT_GetNameEntry(int32_t id);
// The name of an id, null outside the list or for an id without a line.
const char* OBJECT_GetNameById(int32_t id);
// Frees the list.
void OBJECT_FreeNameList();

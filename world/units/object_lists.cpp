/*
 * Reads the object list file as one block and turns it in place into a table of rows, where a
 * named row points at its own counted id list inside that block. The load resets the unit slots,
 * reads the object names, drops the earlier block and then checks and links the new one. The
 * lookups share that block and hand out pointers into it, so those pointers end with the next free
 * or load.
 */
#include "world/units/object_lists.h"

#include <cstdio>
#include <cstring>

#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/pc_main.h"
#include "world/instance/object_names.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"

namespace {

// The file as read: the row count, the rows, then the lists.
uint8_t* s_file;
int32_t s_rowCount;
ObjectListRow* s_rows;

// Without a row number the message is about the whole file. The callers carry on as if their check
// had passed, so this relies on PC_FatalError not returning.
void Malformed(const char* path, const char* problem, int32_t row = -1) {
    if (row < 0) PC_FatalError("%s is malformed: %s\n", path, problem);
    PC_FatalError("%s is malformed: %s (row %d)\n", path, problem, row);
}

// Row names are zero-padded to 16 bytes and need not end with a zero.
void NameOfRow(const ObjectListRow& row, char (&out)[sizeof row.unitName + 1]) {
    memcpy(out, row.unitName, sizeof row.unitName);
    out[sizeof row.unitName] = 0;
}

void PointRowsAtLists(const char* path, uint32_t size) {
    uint32_t rowCount;
    memcpy(&rowCount, s_file, sizeof rowCount);
    // Dividing the bytes left after the count avoids an overflow for a huge row count, and it
    // makes the 32-bit multiplication below fit. The caller has already refused a size under 4.
    if (rowCount > (size - 4) / sizeof(ObjectListRow)) Malformed(path, "the rows run past the end of the file");
    s_rowCount = int32_t(rowCount);
    s_rows = reinterpret_cast<ObjectListRow*>(s_file + 4);
    uint32_t at = 4 + rowCount * uint32_t(sizeof(ObjectListRow));
    for (int32_t k = 0; k < s_rowCount; ++k) {
        ObjectListRow& row = s_rows[k];
        // A row without a name has no list in the file, so the read position stays put for the
        // next row.
        if (row.unitName[0] == 0) {
            row.list = nullptr;
            continue;
        }
        if (size - at < 2) Malformed(path, "a list runs past the end of the file", k);
        int16_t count;
        memcpy(&count, s_file + at, sizeof count);
        if (count < 0) Malformed(path, "a list has a negative count", k);
        // With size 100 and a list at 90, 8 bytes follow the count: 4 ids fit and a count of 5 is
        // fatal.
        if ((size - at - 2) / 2 < uint32_t(count)) Malformed(path, "a list runs past the end of the file", k);
        row.list = reinterpret_cast<int16_t*>(s_file + at);
        at += 2 + 2 * uint32_t(count);
    }
}

}  // namespace

void STREAM_LoadObjectLists() {
    TRACE_NoteCall("STREAM_LoadObjectLists");
    for (StreamUnit& slot : g_streamUnits) {
        slot.unitId = 0;
        slot.state = UNITSTATE_FREE;
        slot.hidden = 0;
        slot.flags = 0;
        slot.file = nullptr;
    }
    OBJECT_LoadNameList();
    STREAM_FreeObjectLists();
    char path[128];
    snprintf(path, sizeof path, "\\ZOVE\\%s\\objlist.dat", FILE_GetDataFolder());
    FileSystem* fileSystem = FILE_GetFileSystem();
    const uint32_t size = fileSystem->Size(path);
    s_file = reinterpret_cast<uint8_t*>(FILE_ReadWholeFile(path, nullptr, fileSystem));
    if (!s_file) return;
    if (size < 4) Malformed(path, "too short for its row count");
    // The rows and lists are read in place; 2-byte alignment holds since the
    // block comes from the global allocator.
    PointRowsAtLists(path, size);
}

void STREAM_FreeObjectLists() {
    if (s_file) MEM_GetAllocator()->Free(s_file);
    s_file = nullptr;
    s_rows = nullptr;
    s_rowCount = 0;
}

int32_t OBJECT_GetUnitObjectListRowCount() {
    return s_rowCount;
}

ObjectListRow* OBJECT_FindUnitObjectList(const char* unitName) {
    for (int32_t k = 0; k < s_rowCount; ++k) {
        char name[sizeof s_rows[k].unitName + 1];
        NameOfRow(s_rows[k], name);
        // Unused rows are skipped, so an empty unitName finds nothing.
        if (name[0] && UTIL_CompareNoCase(name, unitName) == 0) return &s_rows[k];
    }
    return nullptr;
}

int32_t OBJECT_GetUnitObjectListIndex(const char* unitName) {
    const ObjectListRow* row = OBJECT_FindUnitObjectList(unitName);
    return row ? int32_t(row - s_rows) : 0;
}

const char* OBJECT_GetUnitObjectListName(int32_t row) {
    // One shared buffer: the next call overwrites the name returned by this one.
    static char name[sizeof(ObjectListRow::unitName) + 1];
    name[0] = 0;
    if (row >= 0 && row < s_rowCount) NameOfRow(s_rows[row], name);
    return name;
}

const int16_t* OBJECT_GetObjectListOfRow(int32_t row) {
    return row >= 0 && row < s_rowCount ? s_rows[row].list.Get() : nullptr;
}

const int16_t* OBJECT_GetObjectListOf(const ObjectListRow* row) {
    return row ? row->list.Get() : nullptr;
}

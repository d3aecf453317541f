// "objlist.dat", the per-unit object lists: read once with the name list,
// then every row asked for by id and by name.
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/units/object_writer.h"
#include "world/instance/object_names.h"
#include "world/units/object_lists.h"

namespace {

// Puts one input in the memory files as the object-list file, loads it and reads back the rows
// from one before the first to one past the last, following each list found to its end.
constexpr char kPath[] = "\\ZOVE\\PC-W\\objlist.dat";

}  // namespace

void FUZZ_Start() {
    FILE_SetDataFolder("PC-W");
    FUZZ_UseMemoryFiles();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile(kPath, data, size);
    STREAM_LoadObjectLists();
    const int32_t rows = OBJECT_GetUnitObjectListRowCount();
    // A count of 4 gives rows -1 to 4, so both bounds are overstepped by one; the cap of 64 keeps
    // a huge count from making the run long.
    for (int32_t row = -1; row <= rows && row < 64; ++row) {
        const std::string name = OBJECT_GetUnitObjectListName(row);
        if (const ObjectListRow* found = OBJECT_FindUnitObjectList(name.c_str())) OBJECT_GetObjectListOf(found);
        OBJECT_GetUnitObjectListIndex(name.c_str());
        if (const int16_t* list = OBJECT_GetObjectListOfRow(row)) {
            // list[0] counts the entries after it; volatile keeps the otherwise unused reads from
            // being optimized away.
            volatile int32_t sum = 0;
            for (int16_t i = 1; i <= list[0]; ++i) sum = sum + list[i];
        }
    }
}

void FUZZ_Finish(const char* fatal) {
    if (fatal) FUZZ_RenewFileLoader();
    STREAM_FreeObjectLists();
    OBJECT_FreeNameList();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("four-rows.dat", OBJLIST_Build({{"", {}}, {"demo_hall", {1, 2, 3}}, {"", {}}, {"lab", {4}}}));
    FUZZ_WriteSeed("one-row.dat", OBJLIST_Build({{"exactly16chars__", {7, 8}}}));
}

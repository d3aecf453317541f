// "objectlist.txt", the object name list: read by the object lists' load,
// then every id and name looked up.
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/units/object_writer.h"
#include "world/instance/object_names.h"

namespace {

// Serves one input from the memory files as the name list, loads it and turns ids into names and
// those names back into ids, with a fixed name asked for last.
constexpr char kPath[] = "\\ZOVE\\PC-W\\objectlist.txt";

}  // namespace

void FUZZ_Start() {
    FILE_SetDataFolder("PC-W");
    FUZZ_UseMemoryFiles();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile(kPath, data, size);
    OBJECT_LoadNameList();
    // Without a list the count is 0, and ids 0 and 1 are still asked for; a count of 4 gives ids 0
    // to 5.
    const int32_t count = g_objectNameList ? g_objectNameList->count : 0;
    for (int32_t id = 0; id <= count + 1 && id < 64; ++id) {
        const char* name = OBJECT_GetNameById(id);
        if (name) OBJECT_GetIdByName(std::string(name).c_str());
        OBJECT_GetNameEntry(id);
    }
    OBJECT_GetIdByName("player");
}

void FUZZ_Finish(const char* fatal) {
    if (fatal) FUZZ_RenewFileLoader();
    OBJECT_FreeNameList();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    // The ids are neither sorted nor contiguous: 5 comes before 3, and 4 is absent.
    const std::string small = OBJNAMES_Build({{1, "player"}, {2, "crate"}, {5, "lamp"}, {3, "pendulum"}});
    FUZZ_WriteSeed("four-names.txt", std::vector<uint8_t>(small.begin(), small.end()));
    const std::string one = OBJNAMES_Build({{7, "generalbank"}});
    FUZZ_WriteSeed("one-name.txt", std::vector<uint8_t>(one.begin(), one.end()));
}

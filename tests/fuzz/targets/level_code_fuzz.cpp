// Level-code images (32-bit DLLs in a unit's data): the headers, the import
// table pointed at the engine's trap, the relocation blocks applied in place
// in low memory, and the exports the game looks for. The module's own code
// is not run.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory/allocator.h"
#include "core/memory/ptr32.h"
#include "tests/fuzz/fuzz_target.h"
#include "world/eventcode/event_module.h"

namespace {

uint8_t* g_image;

}  // namespace

void FUZZ_Start() {
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    if (size == 0 || size > (16u << 20)) return;
    g_image = static_cast<uint8_t*>(MEM_Alloc(uint32_t(size)));
    memcpy(g_image, data, size);
    const uint32_t length = uint32_t(size);
    if (EVENTMODULE_ApplyRelocations(g_image, length, PTR32_Address(g_image)) != 0) return;
    EVENTMODULE_GetExport(g_image, length, "EventRelocate");
    EVENTMODULE_FindEventMain(g_image, length);
    EVENTMODULE_FindCallTrigger(g_image, length);
    EVENTMODULE_FindIsTriggerActive(g_image, length);
}

void FUZZ_Finish(const char*) {
    MEM_Free(g_image);
    g_image = nullptr;
}

// The test modules compiled from C at build time.
void FUZZ_WriteSeeds() {
    for (const char* name : {"minimal", "level", "imports", "no_main", "uninitialised"}) {
        const std::string path = std::string(HALCYRA_MODULE_DIR) + "/" + name + ".dll";
        FILE* file = fopen(path.c_str(), "rb");
        if (!file) continue;
        std::vector<uint8_t> bytes;
        for (int c; (c = fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
        fclose(file);
        FUZZ_WriteSeed(std::string(name) + ".dll", bytes);
    }
}

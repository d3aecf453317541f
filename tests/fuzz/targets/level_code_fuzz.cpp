// Level-code images (32-bit DLLs in a unit's data): the headers, the import
// table pointed at the engine's trap, the relocation blocks applied in place
// in low memory and the exports the game looks for; then the module's code
// runs as the game runs it (EventRelocate, EventMain with the tracker, a unit
// slot and the services table, the triggers), each entry for a bounded
// number of instructions. The image is loaded as the game loads a unit's
// module: copied into level code's heap by the real loader, which grants it
// and nothing around it. Whatever the code does ends normally or with the
// level-code fault message, never outside the memory the game gave it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory/ptr32.h"
#include "platform/guest/guest.h"
#include "platform/host/host.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tests/module_dir.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/event_services.h"
#include "world/game_tracker.h"
#include "world/units/stream_unit.h"

namespace {

// Enough for every seed's entries; a loop the fuzzer makes ends at it.
constexpr uint64_t kInstructionBudget = 1u << 16;
// Within level code's heap, with room to spare for the heap's own records.
constexpr size_t kLargestImage = 4u << 20;

uint8_t* g_image;

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
    GUEST_SetInstructionBudget(kInstructionBudget);
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    if (size == 0 || size > kLargestImage) return;
    const uint32_t length = uint32_t(size);
    EVENTMODULE_LoadImage(data, length, "fuzz", g_image);
    const uint32_t main = EVENTMODULE_FindEventMain(g_image, length);
    const uint32_t callTrigger = EVENTMODULE_FindCallTrigger(g_image, length);
    const uint32_t isTriggerActive = EVENTMODULE_FindIsTriggerActive(g_image, length);
    const uint32_t arguments[3] = {PTR32_Address(&g_gameTracker), PTR32_Address(&g_streamUnits[0]),
                                   PTR32_Address(&g_eventServicesTable)};
    GUEST_Call(main, arguments, 3);
    const uint32_t trigger = 1;
    if (callTrigger) GUEST_Call(callTrigger, &trigger, 1);
    if (isTriggerActive) GUEST_Call(isTriggerActive, &trigger, 1);
}

void FUZZ_Finish(const char* fatal) {
    GUEST_AbandonCalls();
    EVENTMODULE_FreeImage(g_image);
    g_image = nullptr;
    EVENT_ResetLevelState();
    FUZZ_ResetWorld(fatal);
}

// The test modules compiled from C at build time.
void FUZZ_WriteSeeds() {
    for (const char* name :
         {"minimal", "level", "imports", "no_main", "uninitialised", "probes", "ops_x87", "ops_sse", "hostile"}) {
        const std::string path = std::string(HALCYRA_ModuleDir()) + "/" + name + ".dll";
        FILE* file = fopen(path.c_str(), "rb");
        if (!file) continue;
        std::vector<uint8_t> bytes;
        for (int c; (c = fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
        fclose(file);
        FUZZ_WriteSeed(std::string(name) + ".dll", bytes);
    }
}

// Level code in the interpreter: a compiled module's hot loop of integer and
// x87 arithmetic with calls through the services table, reported as guest
// instructions per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

#include "core/memory/ptr32.h"
#include "platform/guest/guest.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/event_services.h"

namespace {

std::vector<uint8_t> ReadModule(const char* name) {
    std::ifstream in(std::string(HALCYRA_MODULE_DIR) + "/" + name + ".dll", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_LevelCodeLoop(benchmark::State& state) {
    const std::vector<uint8_t> file = ReadModule("bench_loop");
    if (file.empty()) {
        state.SkipWithError("the bench_loop module was not built");
        return;
    }
    std::unique_ptr<uint8_t[]> block(new uint8_t[file.size() + 16]);
    uint8_t* image = block.get() + ((16 - (uintptr_t(block.get()) & 15)) & 15);
    memcpy(image, file.data(), file.size());
    const uint32_t size = uint32_t(file.size());
    EVENTMODULE_Relocate(image, size, PTR32_Address(image), "bench_loop");
    const uint32_t loop = EVENTMODULE_GetExport(image, size, "Loop");

    // The event variables lie in saved memory, in the game's heap.
    std::unique_ptr<int32_t[]> variables(new int32_t[kEventVariableCount]());
    int32_t* previous = EVENT_GetEventVariables();
    EVENT_SetLevelCodeArea(reinterpret_cast<uint8_t*>(variables.get()));
    const uint32_t arguments[2] = {PTR32_Address(&g_eventServicesTable), uint32_t(state.range(0))};
    const uint64_t before = GUEST_InstructionCount();
    for (auto _ : state) benchmark::DoNotOptimize(GUEST_Call(loop, arguments, 2).eax);
    const double executed = double(GUEST_InstructionCount() - before);
    state.counters["guest_instructions_per_second"] = benchmark::Counter(executed, benchmark::Counter::kIsRate);
    state.counters["guest_instructions_per_call"] = executed / double(state.iterations());
    EVENT_SetLevelCodeArea(reinterpret_cast<uint8_t*>(previous));
    GUEST_RemoveCodeRegions(PTR32_Address(image));
}
BENCHMARK(BM_LevelCodeLoop)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

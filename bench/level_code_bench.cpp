// Level code in the interpreter: a compiled module's hot loop of integer and
// x87 arithmetic with calls through the services table, reported as guest
// instructions per second; beside it the same C source compiled for the
// host and run natively, its rate given in the same guest instructions (the
// interpreter's count for one call) per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/math/trig_table.h"
#include "core/memory/ptr32.h"
#include "platform/guest/guest.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/math_services.h"
#include "world/game_tracker.h"
#include "world/units/stream_unit.h"

namespace native {
#include "tools/eventcode/modules/bench_loop.c"
}  // namespace native

namespace {

constexpr int kLoopCount = 100000;

std::vector<uint8_t> ReadModule(const char* name) {
    std::ifstream in(std::string(HALCYRA_MODULE_DIR) + "/" + name + ".dll", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The module relocated in level code's heap as the game loads it, its event
// variables in the game's heap.
class LoopModule {
public:
    LoopModule() : m_file(ReadModule("bench_loop")) {
        if (m_file.empty()) return;
        const uint32_t size = uint32_t(m_file.size());
        EVENTMODULE_LoadImage(m_file.data(), size, "bench_loop", m_image);
        m_loop = EVENTMODULE_GetExport(m_image, size, "Loop");
        m_previous = EVENT_GetEventVariables();
        EVENT_SetLevelCodeArea(reinterpret_cast<uint8_t*>(m_variables.get()));
    }
    ~LoopModule() {
        if (!m_image) return;
        EVENT_SetLevelCodeArea(reinterpret_cast<uint8_t*>(m_previous));
        EVENTMODULE_FreeImage(m_image);
    }
    bool Loaded() const { return m_loop != 0; }
    uint32_t Run(int count) const {
        const uint32_t arguments[2] = {PTR32_Address(&g_eventServicesTable), uint32_t(count)};
        return GUEST_Call(m_loop, arguments, 2).eax;
    }

private:
    std::vector<uint8_t> m_file;
    std::unique_ptr<int32_t[]> m_variables{new int32_t[kEventVariableCount]()};
    uint8_t* m_image = nullptr;
    uint32_t m_loop = 0;
    int32_t* m_previous = nullptr;
};

void BM_LevelCodeLoop(benchmark::State& state) {
    LoopModule module;
    if (!module.Loaded()) {
        state.SkipWithError("the bench_loop module was not built");
        return;
    }
    const uint64_t before = GUEST_InstructionCount();
    for (auto _ : state) benchmark::DoNotOptimize(module.Run(int(state.range(0))));
    const double executed = double(GUEST_InstructionCount() - before);
    state.counters["guest_instructions_per_second"] = benchmark::Counter(executed, benchmark::Counter::kIsRate);
    state.counters["guest_instructions_per_call"] = executed / double(state.iterations());
}
BENCHMARK(BM_LevelCodeLoop)->Arg(kLoopCount)->Unit(benchmark::kMillisecond);

// The services the loop calls, as the engine answers them.
native::i32 NativeCompare(float a, float b) {
    return EVENT_IsGreater(a, b) ? 1 : 0;
}
native::i32 NativeCos(native::i32 angle) {
    return MATH_Cos(angle);
}

void BM_LevelCodeLoopNative(benchmark::State& state) {
    LoopModule module;
    if (!module.Loaded()) {
        state.SkipWithError("the bench_loop module was not built");
        return;
    }
    const int count = int(state.range(0));
    // The interpreter's count of one call, for the rate in the same unit.
    const uint64_t before = GUEST_InstructionCount();
    const uint32_t interpreted = module.Run(count);
    const double perCall = double(GUEST_InstructionCount() - before);

    std::unique_ptr<native::i32[]> variables(new native::i32[kEventVariableCount]());
    native::EventServicesTable table{};
    table.levelCode = variables.get();
    table.slots[67] = reinterpret_cast<void*>(&NativeCompare);
    table.slots[59] = reinterpret_cast<void*>(&NativeCos);
    if (uint32_t(native::Loop(&table, count)) != interpreted) {
        state.SkipWithError("the native loop answers differently from the interpreted one");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(native::Loop(&table, count));
    state.counters["guest_instructions_per_second"] =
        benchmark::Counter(perCall * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LevelCodeLoopNative)->Arg(kLoopCount)->Unit(benchmark::kMillisecond);

// The demo hall's module, frame by frame as the game runs it (its EventMain
// with the tracker, a unit slot and the table), past its first frame. The
// bench has no hall: the crate, the camera path and the scene are not found,
// so a frame is the module's own time keeping and the services it polls.
void BM_DemoHallLevelCodeFrame(benchmark::State& state) {
    const std::vector<uint8_t> file = ReadModule("demo_hall");
    if (file.empty()) {
        state.SkipWithError("the demo_hall module was not built");
        return;
    }
    std::unique_ptr<int32_t[]> variables(new int32_t[kEventVariableCount]());
    int32_t* previous = EVENT_GetEventVariables();
    EVENT_SetLevelCodeArea(reinterpret_cast<uint8_t*>(variables.get()));
    uint8_t* image = nullptr;
    const uint32_t size = uint32_t(file.size());
    EVENTMODULE_LoadImage(file.data(), size, "demo_hall", image);
    const uint32_t main = EVENTMODULE_FindEventMain(image, size);
    g_gameTracker.timeMult = 1.0f;
    const uint32_t arguments[3] = {PTR32_Address(&g_gameTracker), PTR32_Address(&g_streamUnits[0]),
                                   PTR32_Address(&g_eventServicesTable)};
    GUEST_Call(main, arguments, 3);
    for (auto _ : state) benchmark::DoNotOptimize(GUEST_Call(main, arguments, 3).eax);
    EVENTMODULE_FreeImage(image);
    EVENT_SetLevelCodeArea(reinterpret_cast<uint8_t*>(previous));
}
BENCHMARK(BM_DemoHallLevelCodeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

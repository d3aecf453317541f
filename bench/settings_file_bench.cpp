// Reading the settings file: keys (sections) and values by the thousand.
// The time per key or value (per_line) should not grow with the size of the
// file.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/host/registry.h"

namespace {

constexpr char kGameKey[] = "SOFTWARE\\Ostrevane\\Orvanta: Halcyra";

class SettingsFolder {
public:
    SettingsFolder() {
        char pattern[] = "/tmp/halcyra-bench-XXXXXX";
        if (mkdtemp(pattern)) m_path = pattern;
    }
    ~SettingsFolder() {
        unlink(File().c_str());
        rmdir(m_path.c_str());
        HOST_SetSettingsFolder(nullptr);
    }
    std::string File() const { return m_path + "/settings.ini"; }
    void Write(const std::string& text) const {
        if (FILE* file = fopen(File().c_str(), "wb")) {
            fwrite(text.data(), 1, text.size(), file);
            fclose(file);
        }
    }
    static void Open() {
        const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, kGameKey);
        benchmark::DoNotOptimize(key);
        HOST_RegCloseKey(key);
    }
    void Read() const {
        HOST_SetSettingsFolder(m_path.c_str());
        Open();
    }
    // Reads an empty folder, so that the settings read before are let go.
    void Forget() const {
        HOST_SetSettingsFolder((m_path + "/none").c_str());
        Open();
    }

private:
    std::string m_path;
};

void Measure(benchmark::State& state, const std::string& text) {
    SettingsFolder folder;
    folder.Write(text);
    for (auto _ : state) {
        folder.Read();
        state.PauseTiming();
        folder.Forget();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // The time per key (or per value): the same at every size when reading
    // costs what the file's length does.
    state.counters["per_line"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SettingsManyKeys(benchmark::State& state) {
    std::string text = "[CurrentUser]\nHints = 1\n";
    for (int64_t i = 0; i < state.range(0); ++i) text += "[CurrentUser\\Key" + std::to_string(i) + "]\nValue = 1\n";
    Measure(state, text);
}
BENCHMARK(BM_SettingsManyKeys)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);

void BM_SettingsManyValuesInOneKey(benchmark::State& state) {
    std::string text = "[CurrentUser]\n";
    for (int64_t i = 0; i < state.range(0); ++i) text += "Name" + std::to_string(i) + " = 1\n";
    Measure(state, text);
}
BENCHMARK(BM_SettingsManyValuesInOneKey)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

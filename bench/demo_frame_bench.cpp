// The whole demo frame: the demo hall's update and draw as the game runs them,
// headless at 800 x 600, once on the recording device keeping no log (the
// engine's own time, every graphics call answered at once) and once on
// OpenGL (llvmpipe drawing the frame), so that the engine's share of a frame
// is known. The game starts once per process, so each run is a process of
// its own: the benchmark program starts itself with --demo-frame-run=record
// or =gl (bench_main.cpp hands that to BENCH_DemoFrameRun), which plays the
// demo and prints the frames of play it timed, a frame lasting from one
// frame end to the next.
#include "bench/demo_frame_run.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/host/gfx_record.h"
#include "platform/host/host.h"
#include "platform/host/registry.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "render/pc/graphics_settings.h"
#include "render/port/terrain_draw.h"
#include "tests/tools/test_files.h"
#include "tools/demo/demo_data.h"

namespace {

// Pumps of a run: the hall loads within the first hundred, and play goes on
// past the opening path.
constexpr const char* kPumps = "400";
// Frames of play left out at the start: the first pictures of the hall still
// bring in textures and sounds.
constexpr size_t kSettlingFrames = 30;
// A run takes about a minute on a loaded machine. Now and then llvmpipe
// spends minutes on one draw of the shadow receivers (seen before these
// benchmarks too); such a run is ended after this long and played again, as
// is one that finds another copy of the game running.
constexpr unsigned kRunSecondsLimit = 240;
constexpr int kRunAttempts = 3;

struct FrameClock {
    uint64_t lastEnd = 0;
    bool lastWasPlay = false;
    std::vector<double> playMicroseconds;
};
FrameClock g_clock;

// A frame of play queued the hall's terrain; its time counts when the frame
// before was one too.
void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    const uint64_t now = HOST_MonotonicNanoseconds();
    const bool play = GFX_GetTerrainDrawStats().items > 0;
    if (play && g_clock.lastWasPlay) g_clock.playMicroseconds.push_back(double(now - g_clock.lastEnd) * 1e-3);
    g_clock.lastEnd = now;
    g_clock.lastWasPlay = play;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct RunResult {
    bool ok = false;
    size_t frames = 0;
    double medianMicroseconds = 0.0;
};

// Starts this program for one run and reads what it printed.
RunResult RunOnce(const char* backend) {
    RunResult result;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return result;
    self[length] = 0;
    const std::string command = std::string("'") + self + "' --demo-frame-run=" + backend + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        double median = 0.0;
        size_t frames = 0;
        if (sscanf(line, "demo-frame %zu %lf", &frames, &median) == 2) {
            result.frames = frames;
            result.medianMicroseconds = median;
            result.ok = frames > 0;
        }
    }
    const int status = pclose(pipe);
    if (status != 0) result.ok = false;
    return result;
}

RunResult Run(const char* backend) {
    RunResult result;
    for (int attempt = 0; attempt < kRunAttempts && !result.ok; ++attempt) {
        if (attempt > 0) sleep(2);
        result = RunOnce(backend);
    }
    return result;
}

void BM_DemoFrame(benchmark::State& state) {
    RunResult record, gl;
    for (auto _ : state) {
        record = Run("record");
        gl = Run("gl");
        state.SetIterationTime(gl.medianMicroseconds * 1e-6);
    }
    if (!record.ok || !gl.ok) {
        state.SkipWithError(
            "a demo run did not reach the hall in three tries (OpenGL 3.3 through EGL on Mesa is needed, and no "
            "other copy of the game may be running)");
        return;
    }
    state.counters["engine_us_per_frame"] = record.medianMicroseconds;
    state.counters["gl_us_per_frame"] = gl.medianMicroseconds;
    state.counters["engine_share"] = record.medianMicroseconds / gl.medianMicroseconds;
    state.counters["frames_of_play"] = double(std::min(record.frames, gl.frames));
}
BENCHMARK(BM_DemoFrame)
    ->Name("DemoHallFrame/EngineAndGl")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int BENCH_DemoFrameRun(const char* backend) {
    const bool record = strcmp(backend, "record") == 0;
    if (!record && strcmp(backend, "gl") != 0) return 2;
    alarm(kRunSecondsLimit);  // SIGALRM ends a run that stalls
    TempFolder folder;
    std::string error;
    if (folder.Path().empty() || !DEMO_WriteArchive(folder.Path(), "PC-W", &error)) return 3;
    HOST_SetSettingsFolder((folder / "config").c_str());
    PC_SetDefaultSettings();
    g_pcSettings.graphics.modeId = RENDER_PackModeID(800, 600, 60);
    g_pcSettings.graphics.useShader30 = 0;
    g_pcSettings.graphics.fullscreen = 0;
    PC_SaveSettings();
    if (chdir(folder.Path().c_str()) != 0) return 4;
    setenv("HALCYRA_HEADLESS", "1", 1);
    setenv("HALCYRA_FRAMES", kPumps, 1);
    setenv("HALCYRA_GFX", backend, 1);
    if (record) {
        // Every call answered, none written down: the log would be the
        // recording device's work, not the engine's.
        RecordGfxSystem* system = new RecordGfxSystem;
        system->adapters.push_back(RECORD_DefaultAdapter());
        system->keepLog = false;
        HOST_InstallGfxSystem(system);
    }
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = AtCall;
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    std::vector<double>& times = g_clock.playMicroseconds;
    if (times.size() > kSettlingFrames) times.erase(times.begin(), times.begin() + long(kSettlingFrames));
    printf("demo-frame %zu %.1f\n", times.size(), Median(times));
    fflush(stdout);
    return result;
}

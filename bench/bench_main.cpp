/*
 * Prepares the host process, then passes a callback to HOST_RunGameThread and returns its result
 * as the exit code. The callback runs the static initialisers first, then either does one frame
 * run, when the sole argument starts with a known prefix, or hands the command line to the
 * benchmark library.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/demo_frame_run.h"
#include "core/trace/static_init.h"
#include "platform/host/host.h"

namespace {

struct Arguments {
    int argc;
    char** argv;
};

int RunBenchmarks(void* p) {
    Arguments* arguments = static_cast<Arguments*>(p);
    STATIC_RunInitialisers();
    // The whole-frame benchmarks' runs: this program started again for one.
    constexpr const char kDemoRun[] = "--demo-frame-run=";
    // Leaving the terminating zero out of the length compares the prefix alone, and the same
    // offset passes on the text after the equals sign.
    if (arguments->argc == 2 && strncmp(arguments->argv[1], kDemoRun, sizeof kDemoRun - 1) == 0)
        return BENCH_DemoFrameRun(arguments->argv[1] + sizeof kDemoRun - 1);
    constexpr const char kCastRun[] = "--cast-frame-run=";
    if (arguments->argc == 2 && strncmp(arguments->argv[1], kCastRun, sizeof kCastRun - 1) == 0)
        return BENCH_CastFrameRun(arguments->argv[1] + sizeof kCastRun - 1);
    benchmark::Initialize(&arguments->argc, arguments->argv);
    if (benchmark::ReportUnrecognizedArguments(arguments->argc, arguments->argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The game's runs need file handles to spare, as the game itself does.
    char why[256];
    if (!HOST_PrepareProcess(why, sizeof why)) return 1;
    Arguments arguments{argc, argv};
    return HOST_RunGameThread(RunBenchmarks, &arguments);
}

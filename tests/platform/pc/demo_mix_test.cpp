// The demo's sound as ./run plays it, mixed into a WAV file over its first
// 20 s on a clock of whole 1/30 s frames: the pendulum's ticks over the
// wind, the cinematic and the movie leave headroom, so the mix never holds
// a full-scale sample for three samples running (a clipped wave).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/file_device.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_cinematic.h"

namespace {

constexpr int32_t kFrames = 600;  // 20 s of 1/30 s frames

// The clock moves on a frame at each frame's end; while the movie plays it
// paces itself by reading the clock between its pictures, so then each read
// moves it on.
uint64_t s_clockNs;
bool s_movie;
uint64_t FrameClock() {
    if (s_movie) s_clockNs += 33333333u;
    return s_clockNs;
}

void AtCall(const char* name) {
    if (strncmp(name, "MOVIE_Play ", 11) == 0 && strcmp(name + 11, kDemoHallMovie) == 0) s_movie = true;
    if (strcmp(name, "GFX_EndFrame") == 0 && !s_movie) s_clockNs += 33333333u;
}

// Runs of three or more samples of one channel at full scale within the
// first 20 s, and the second the first one starts in (-1: none).
int32_t ClippedRuns(const std::vector<int16_t>& samples, int channel, int32_t* first) {
    int32_t runs = 0, run = 0;
    *first = -1;
    const size_t end = std::min(samples.size(), size_t(2 * 44100 * 20));
    for (size_t k = size_t(channel); k < end; k += 2) {
        const bool full = samples[k] == INT16_MAX || samples[k] == INT16_MIN;
        run = full ? run + 1 : 0;
        if (run != 3) continue;
        if (runs++ == 0) *first = int32_t(k / 2 / 44100);
    }
    return runs;
}

[[noreturn]] void RunAndMeasure() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    const std::string wav = folder / "mix.wav";
    setenv("HALCYRA_FRAMES", std::to_string(kFrames).c_str(), 1);
    setenv("HALCYRA_GFX", "record", 1);
    setenv("HALCYRA_AUDIO", ("wav:" + wav).c_str(), 1);
    PC_SetClockSource(FrameClock);
    HOST_SetFileWorkAwaited(true);
    g_callRecorder = AtCall;
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    const std::vector<uint8_t> bytes = ReadTestFile(wav);
    if (bytes.size() <= 44) exit(97);
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    int32_t first[2];
    const int32_t left = ClippedRuns(samples, 0, &first[0]), right = ClippedRuns(samples, 1, &first[1]);
    fprintf(stderr, "mixed %s 20 s; full-scale runs: %d left (first in second %d), %d right (first in second %d)\n",
            samples.size() >= size_t(2 * 44100 * 20) ? "at least" : "less than", int(left), int(first[0]),
            int(right), int(first[1]));
    exit(result);
}

TEST(DemoMixDeathTest, TheFirstTwentySecondsNeverClip) {
    EXPECT_EXIT(RunAndMeasure(), testing::ExitedWithCode(0),
                "mixed at least 20 s; full-scale runs: 0 left \\(first in second -1\\), 0 right \\(first in second -1\\)\n");
}

}  // namespace

// The whole game on the demo data with the kit's scripts, in the hall and
// the yard, on the recording device: every draw the engine makes hands the
// rasteriser finite positions within bounds through a finite transform, and
// every viewport lies in its target, at a thirtieth of a second a frame and
// at the longest variable frame. The device refuses anything else and
// counts it; here nothing may be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/trace/call_record.h"
#include "platform/host/gfx_draw_guard.h"
#include "platform/host/gfx_record.h"
#include "tests/platform/pc/demo_run.h"

namespace {

// Kept for the test when the game releases it at its shut-down.
class KeptRecordSystem : public RecordGfxSystem {
public:
    void Release() override {}
};

// Frames of the longest variable frame, 1/15 s.
void AtCallLongFrames(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) g_demoRunClockNs += 66666666u;
}

struct DemoScriptRun {
    const char* unit;
    const char* script;  // written by the data kit beside the archive
    const char* frames;
    bool longFrames;
};

[[noreturn]] void Play(const DemoScriptRun& run) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn(run.unit);
    setenv("HALCYRA_INPUT", (folder / run.script).c_str(), 1);
    // A scripted run keeps to the fixed frame clock unless told otherwise.
    if (run.longFrames) setenv("HALCYRA_WALL_CLOCK", "1", 1);
    KeptRecordSystem* system = new KeptRecordSystem;
    system->adapters = {RECORD_DefaultAdapter()};
    system->keepLog = false;
    HOST_InstallGfxSystem(system);
    const auto [result, log] = DEMORUN_Play(run.frames, run.longFrames ? AtCallLongFrames : nullptr);
    const HostDrawGuardReport& guard = system->drawGuard;
    fprintf(stderr, "%s %s: %llu draws, refused: %u positions, %u transforms, %u viewports\n", run.unit, run.script,
            static_cast<unsigned long long>(system->drawsChecked), guard.Count(HOST_DRAW_BAD_POSITION),
            guard.Count(HOST_DRAW_BAD_TRANSFORM), guard.Count(HOST_DRAW_BAD_VIEWPORT));
    if (log.find("graphics device refused") != std::string::npos) fprintf(stderr, "%s", log.c_str());
    exit(result);
}

// Walking and running in the hall, its level code's pushes, lifts, effects
// and cinematic; her death and ragdoll; the pool's dive and climb-out in the
// yard, where frames never ended; the hang and the climb at 15 frames a
// second.
TEST(DemoDrawBoundsDeathTest, EveryDrawOfTheDemoHoldsFiniteBoundedPositions) {
    const DemoScriptRun runs[] = {
        {"demo_hall", "heroine.input", "900", false},
        {"demo_hall", "death.input", "1300", false},
        {"demo_yard", "swim.input", "1000", false},
        {"demo_yard", "hang.input", "700", true},
    };
    for (const DemoScriptRun& run : runs) {
        const std::string counts = std::string(run.unit) + " " + run.script +
                                   ": [0-9]{4,} draws, refused: 0 positions, 0 transforms, 0 viewports\n";
        EXPECT_EXIT(Play(run), testing::ExitedWithCode(0), counts) << run.unit << " " << run.script;
    }
}

}  // namespace

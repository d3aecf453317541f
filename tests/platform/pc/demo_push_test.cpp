// The push script in the real program on the recording device, in the yard,
// with a clock of whole 1/30 s frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "tools/player/push_kit.h"

namespace {

constexpr int32_t kPushFirstFrame = 60;

std::string PushLines(const std::string& log) {
    std::istringstream in(log);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Player state", 0) == 0 || line.rfind("Player at", 0) == 0 || line.rfind("Physics", 0) == 0 || line.rfind("DBG", 0) == 0 || line.rfind("Player wall", 0) == 0 || line.rfind("Instance born", 0) == 0 ||
            line.rfind("Physics rest: pushcrate", 0) == 0)
            out += line + "\n";
    return out;
}

[[noreturn]] void RunPush() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    const std::string script = PLAYERKIT_PushScript(kPushFirstFrame);
    WriteTestFile(folder / "push.input", std::vector<uint8_t>(script.begin(), script.end()));
    setenv("HALCYRA_INPUT", (folder / "push.input").c_str(), 1);
    setenv("HALCYRA_FRAMES", std::to_string(PLAYERKIT_PushScriptEnd(kPushFirstFrame) + 90).c_str(), 1);
    setenv("HALCYRA_GFX", "record", 1);
    DEMORUN_UseFrameClock();
    testing::internal::CaptureStderr();
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    const std::string log = testing::internal::GetCapturedStderr();
    fprintf(stderr, "%s", PushLines(log).c_str());
    exit(result);
}

TEST(DemoPushDeathTest, SheTakesHoldOfTheCratePushesItAndLetsGo) {
    EXPECT_EXIT(RunPush(), testing::ExitedWithCode(0), "PROBE");
}

}  // namespace

// The whole game on the demo data with the kit's hang script, started in the
// yard on a clock that moves a thirtieth of a second a frame: she walks
// round the pool to the block's north face and jumps; on the way down she
// catches the block's ledge (33 -> 37 -> 1 -> 54, the grab pushed over it)
// with her hands on its edge; the grab's end hands over to hanging still
// (69 popped, 67 pushed). Held, the Left arrow shimmies her east along the
// edge (68), let go she hangs still again (67), and the climb key pulls her
// up (74) and stands her on the block's top (54 -> 33), where she stays.
// The climb-up is her blend graph's: its state queues the climb-up record,
// and that record's end asks for the ground state and stands her.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_ledge_block.h"
#include "tools/player/hang_kit.h"

namespace {

constexpr int32_t kFirstFrame = kDemoSwimScriptFrame;

std::string Judge(const std::string& log) {
    std::istringstream lines(log);
    // Her state lines from the take-off on, as "from>to", "push n" and
    // "pop n".
    const std::vector<std::string> order = {"33>37",   "37>1",   "1>54",    "push 69", "pop 69",  "push 67", "pop 67",
                                            "push 68", "pop 68", "push 67", "pop 67",  "push 74", "pop 74",  "54>33"};
    size_t steps = 0;
    bool leftTop = false;
    // The climb-up record taken on while 74 is on top, and the record it
    // handed her to as she stood (a record of her ground set, 1).
    const std::string climbRecord = std::to_string(HANGKIT_BLEND_CLIMB_UP);
    bool climbTaken = false, climbEnded = false;
    float caught[3] = {}, stood[3] = {};
    for (std::string line; std::getline(lines, line);) {
        int from = 0, to = 0;
        float p[3] = {};
        char name[64] = {};
        std::string step;
        if (sscanf(line.c_str(), "Player state: %d -> %d (%63[^)]) at (%f, %f, %f)", &from, &to, name, &p[0], &p[1],
                   &p[2]) == 6) {
            step = std::to_string(from) + ">" + std::to_string(to);
            if (steps == order.size()) leftTop = true;
        } else if (sscanf(line.c_str(), "Player state: push %d", &to) == 1) {
            step = "push " + std::to_string(to);
        } else if (sscanf(line.c_str(), "Player state: pop %d", &to) == 1) {
            step = "pop " + std::to_string(to);
        } else {
            int set = -1;
            if (sscanf(line.c_str(), "Player blend: record %d -> %d (set %d", &from, &to, &set) == 3) {
                const bool climbing = steps > 0 && order[steps - 1] == "push 74";
                if (climbing && std::to_string(to) == climbRecord) climbTaken = true;
                if (std::to_string(from) == climbRecord && steps == order.size() && set == 1) climbEnded = true;
            }
            continue;
        }
        if (steps < order.size() && step == order[steps]) {
            if (step == "1>54") memcpy(caught, p, sizeof p);
            if (step == "54>33") memcpy(stood, p, sizeof p);
            ++steps;
        } else if (steps > 0 && steps < order.size()) {
            return "her states after the take-off went " + step + " at step " + std::to_string(steps) + " (not " +
                   order[steps] + ")";
        }
    }
    if (steps != order.size())
        return "not the catch, the shimmy and the climb-up in order (reached step " + std::to_string(steps) + ")";
    if (!climbTaken) return "the climb-up did not take on its blend record";
    if (!climbEnded) return "the climb-up's record did not hand her to her ground set as she stood";
    // She catches it from in front of its north face, within its width.
    if (caught[0] < kDemoBlockX0 || caught[0] > kDemoBlockX1 || caught[1] < kDemoBlockY1 ||
        caught[1] > kDemoBlockY1 + 150.0f)
        return "caught away from the block's north face";
    // She stands on its top, east of where she caught it.
    if (stood[0] < kDemoBlockX0 || stood[0] > kDemoBlockX1 || stood[1] < kDemoBlockY0 || stood[1] > kDemoBlockY1)
        return "she stood up away from the block's top";
    if (stood[2] < kDemoBlockTop - 5.0f || stood[2] > kDemoBlockTop + 5.0f)
        return "she stood up at height " + std::to_string(stood[2]);
    if (!(stood[0] > caught[0])) return "her shimmy did not take her east";
    if (leftTop) return "she left the block's top";
    return "ok";
}

[[noreturn]] void RunHang() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    const std::string script = PLAYERKIT_HangScript(kFirstFrame);
    DEMORUN_UseScript(folder, "hang.input", script);
    // The walk, the jump, the shimmy and the climb, then two seconds on the
    // block.
    const auto [result, log] = DEMORUN_Play(std::to_string(PLAYERKIT_HangClimbPress(kFirstFrame) + 90));
    const std::string verdict = Judge(log);
    if (verdict != "ok") fprintf(stderr, "%s", log.c_str());
    fprintf(stderr, "hang: %s\n", verdict.c_str());
    exit(result);
}

TEST(HangDemoDeathTest, SheCatchesTheBlocksLedgeShimmiesEastAndClimbsOntoIt) {
    EXPECT_EXIT(RunHang(), testing::ExitedWithCode(0), "hang: ok\n");
}

}  // namespace

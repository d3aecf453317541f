// Where she hangs, climbs up and climbs out of the water, in whole-game runs
// of the kit's scripts on the demo data, started in the yard. A scripted run
// would play on the fixed frame clock; these ask for the wall clock and
// drive it themselves. Each run walks on a clock of thirtieths of a second;
// from the moment its case names (her take-off, or her coming up from the
// dive) every frame lasts either a thirtieth or the longest frame the game
// lets through (a fifteenth), and what she does from there must not depend
// on which:
// - caught by its ledge, her hands hold the block's north edge and her body
//   hangs at the place the kit's hang tuning gives under them (30 out of the
//   face, 150 under the edge), whether her flight ended there or a late
//   catch found her elsewhere; she never hangs over the edge she holds;
// - the climb-up stands her on the block's top, 60 behind the edge;
// - the water exit stands her on the rim's floor (height 0) past the rim,
//   and she stays on it: no hang over the rim, no lift out of the floor;
// - the jump to the ladder takes the ladder (no ledge hang anywhere), and
//   climbing up over its top lifts her onto the block's top, where she
//   stands;
// - in every run, a fall only ever goes down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "player/player_machine.h"
#include "player/player_object.h"
#include "tests/platform/pc/demo_run.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_ledge_block.h"
#include "tools/demo/demo_pool.h"
#include "tools/player/hang_kit.h"
#include "tools/player/jump_kit.h"
#include "tools/player/ladder_kit.h"
#include "tools/player/swim_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr int32_t kFirstFrame = kDemoSwimScriptFrame;
constexpr uint64_t kThirtiethNs = 33333333u;
constexpr uint64_t kLongestNs = 66666666u;  // the longest variable frame the game lets through
constexpr int32_t kTakeoff = 37, kFlight = 1, kHang = 54, kGround = 33, kFall = 2, kLadder = 56;
constexpr int32_t kSurface = 17, kDive = 18, kWaterExit = 19;
constexpr int32_t kHangIdle = 67, kShimmy = 68, kClimbUp = 74;

// What a frame left, as it ended.
struct Frame {
    int32_t base, top;
    Vector at, hands;
    const void* held;
    float timeMult;
    bool switched;
};

struct Watch {
    uint64_t step = kThirtiethNs;
    std::function<bool(const std::vector<Frame>&)> from;
    bool switched = false;
    std::vector<Frame> frames;
};
Watch* g_watch = nullptr;

void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    Watch& w = *g_watch;
    const Instance* her = g_gameTracker.playerInstance.Get();
    if (her && g_playerStateMachine && gPlayer) {
        w.frames.push_back({g_playerStateMachine->BaseIndex(), g_playerStateMachine->TopIndex(), her->position,
                            gPlayer->markupTargetPoint, gPlayer->markupTarget, g_gameTracker.timeMult, w.switched});
        if (!w.switched && w.from(w.frames)) w.switched = true;
    }
    g_demoRunClockNs += w.switched ? w.step : kThirtiethNs;
}

std::string Place(const Vector& p) {
    char text[80];
    snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", double(p.x), double(p.y), double(p.z));
    return text;
}

bool Near(float a, float b, float within = 0.5f) {
    return fabsf(a - b) <= within;
}

// Once switched to the longest frame, the frames she is judged in were that
// long: a run that played them as thirtieths would prove nothing.
std::string CheckFrames(const std::vector<Frame>& frames, size_t first, size_t last, uint64_t step) {
    if (step != kLongestNs) return "";
    for (size_t n = first; n <= last && n < frames.size(); ++n)
        if (frames[n].timeMult < 1.98f)
            return "frame " + std::to_string(n) + " moved the game on " + std::to_string(frames[n].timeMult) +
                   " thirtieths, not 2";
    return "";
}

// Where the log's first change of her base state from `from` to `to` left
// her; false without one.
bool StateChangeAt(const std::string& log, int32_t from, int32_t to, Vector* at) {
    const std::string head = "Player state: " + std::to_string(from) + " -> " + std::to_string(to) + " (";
    const size_t line = log.find(head);
    if (line == std::string::npos) return false;
    const size_t open = log.find(") at (", line);
    return open != std::string::npos && sscanf(log.c_str() + open, ") at (%f, %f, %f)", &at->x, &at->y, &at->z) == 3;
}

// The hang on the block's north edge and, when `climbs`, the climb onto it.
std::string JudgeHang(const std::vector<Frame>& frames, const std::string& log, uint64_t step, bool climbs) {
    const float placeY = kDemoBlockY1 + kHangKitBodyOut, placeZ = kDemoBlockTop - kHangKitBodyDown;
    size_t caught = frames.size(), settled = frames.size(), stood = frames.size();
    bool still = false, shimmied = false;
    float settling = 0.0f;
    for (size_t n = 0; n < frames.size(); ++n) {
        const Frame& f = frames[n];
        if (f.base != kHang) {
            if (caught < frames.size() && stood == frames.size()) stood = n;
            continue;
        }
        if (caught == frames.size()) caught = n;
        if (f.top == kClimbUp) continue;
        const std::string where = " at frame " + std::to_string(n) + ": body " + Place(f.at) + ", hands " + Place(f.hands);
        if (!f.held) return "she hangs holding nothing" + where;
        if (!(f.at.z < kDemoBlockTop)) return "she hangs over the edge she holds" + where;
        if (n == caught) continue;  // her hands take the edge by the frame's end
        if (!Near(f.hands.y, kDemoBlockY1, 0.01f) || !Near(f.hands.z, kDemoBlockTop, 0.01f) || f.hands.x < kDemoBlockX0 ||
            f.hands.x > kDemoBlockX1)
            return "her hands are off the block's north edge" + where;
        const bool atPlace = Near(f.at.x, f.hands.x, 0.01f) && Near(f.at.y, placeY, 0.01f) && Near(f.at.z, placeZ, 0.01f);
        if (settled == frames.size()) {
            if (atPlace) {
                settled = n;
            } else {
                settling += f.timeMult;
                // However far the catch found her, she hangs within half a
                // second.
                if (settling > 15.0f) return "her body did not reach its place under the hands" + where;
            }
            continue;
        }
        if (!atPlace) return "her body left its place under the hands" + where;
        still = still || f.top == kHangIdle;
        shimmied = shimmied || f.top == kShimmy;
    }
    if (caught == frames.size()) return "she never caught the ledge";
    if (settled == frames.size()) return "she never hung at her place";
    if (!still) return "she never hung still";
    if (const std::string bad = CheckFrames(frames, settled, stood == frames.size() ? frames.size() - 1 : stood, step);
        !bad.empty())
        return bad;
    if (!climbs) return "ok";
    if (!shimmied) return "she never shimmied";
    Vector top;
    if (stood == frames.size() || frames[stood].base != kGround || !StateChangeAt(log, kHang, kGround, &top))
        return "the climb-up did not stand her";
    if (!Near(top.z, kDemoBlockTop) || !Near(top.y, kDemoBlockY1 - kHangKitStandBehind) || top.x < kDemoBlockX0 ||
        top.x > kDemoBlockX1)
        return "the climb-up stood her at " + Place(top);
    // The next half second of game time she stands on the block's top (the
    // yard's walls may push her about on it).
    float time = 0.0f;
    for (size_t n = stood; n < frames.size() && time < 15.0f; ++n) {
        const Frame& f = frames[n];
        time += f.timeMult;
        if (f.base != kGround || !Near(f.at.z, kDemoBlockTop) || f.at.x < kDemoBlockX0 || f.at.x > kDemoBlockX1 ||
            f.at.y < kDemoBlockY0 || f.at.y > kDemoBlockY1)
            return "she left the block's top at frame " + std::to_string(n) + ": " + Place(f.at);
    }
    return "ok";
}

// The climb out of the pool at its east rim: on her feet on the floor past
// the rim, and there for the next frames.
std::string JudgeWaterExit(const std::vector<Frame>& frames, const std::string& log, uint64_t step) {
    size_t climbing = frames.size(), stood = frames.size();
    for (size_t n = 0; n < frames.size(); ++n) {
        if (frames[n].base == kHang)
            return "she hangs at " + Place(frames[n].at) + " (frame " + std::to_string(n) + ")";
        if (frames[n].base == kWaterExit && climbing == frames.size()) climbing = n;
        if (climbing < frames.size() && stood == frames.size() && frames[n].base != kWaterExit) stood = n;
    }
    if (climbing == frames.size()) return "she never climbed out";
    Vector out;
    if (stood == frames.size() || frames[stood].base != kGround || !StateChangeAt(log, kWaterExit, kGround, &out))
        return "the water exit did not stand her";
    if (!Near(out.z, 0.0f) || out.x < kDemoPoolX1) return "the water exit stood her at " + Place(out);
    if (const std::string bad = CheckFrames(frames, climbing, stood, step); !bad.empty()) return bad;
    // The next half second of game time she stands on the floor.
    float time = 0.0f;
    for (size_t n = stood; n < frames.size() && time < 15.0f; ++n) {
        const Frame& f = frames[n];
        time += f.timeMult;
        const std::string where = " at frame " + std::to_string(n) + ": " + Place(f.at);
        if (f.base != kGround) return "she left her feet after the exit" + where;
        if (!Near(f.at.z, 0.0f)) return "she is off the rim's floor" + where;
        if (f.at.x < kDemoPoolX1 || f.at.y < kDemoPoolY0 || f.at.y > kDemoPoolY1)
            return "she is not on the floor past the east rim" + where;
    }
    return "ok";
}

// The jump to the block's ladder and the climb up over its top.
std::string JudgeLadder(const std::vector<Frame>& frames, const std::string& log, uint64_t step) {
    size_t caught = frames.size(), left = frames.size();
    for (size_t n = 0; n < frames.size(); ++n) {
        const Frame& f = frames[n];
        if (f.base == kHang) return "she hangs from a ledge at " + Place(f.at) + " (frame " + std::to_string(n) + ")";
        if (f.base == kLadder) {
            if (!f.held) return "she is on the ladder holding nothing at frame " + std::to_string(n);
            if (caught == frames.size()) caught = n;
        } else if (caught < frames.size() && left == frames.size()) {
            left = n;
        }
    }
    if (caught == frames.size()) return "she never took the ladder";
    if (left == frames.size() || frames[left].base != kGround || log.find("Player state: 56 -> 33 (") == std::string::npos)
        return "she never climbed off the ladder onto her feet";
    if (const std::string bad = CheckFrames(frames, caught, left, step); !bad.empty()) return bad;
    // The climb over the top lifts her onto the block's top (to within the
    // rung she climbed from), not across it at the height she climbed to.
    Vector off;
    if (!StateChangeAt(log, kLadder, kGround, &off) || off.z < kDemoBlockTop - float(kLadderKitStep) ||
        off.z > kDemoBlockTop + 0.5f)
        return "the climb over the top left her at " + Place(off);
    // Off the ladder she stands on the block's top for the next half second
    // of game time (the yard's walls may push her about on it).
    float time = 0.0f;
    for (size_t n = left; n < frames.size() && time < 15.0f; ++n) {
        const Frame& f = frames[n];
        time += f.timeMult;
        if (f.base != kGround || !Near(f.at.z, kDemoBlockTop) || f.at.x < kDemoBlockX0 || f.at.x > kDemoBlockX1 ||
            f.at.y < kDemoBlockY0 || f.at.y > kDemoBlockY1)
            return "off the ladder she is not on the block's top at frame " + std::to_string(n) + ": " + Place(f.at);
    }
    return "ok";
}

// A fall carries her down and nowhere else up: from one frame to the next
// she never rises in one.
std::string CheckFalls(const std::vector<Frame>& frames) {
    for (size_t n = 1; n < frames.size(); ++n)
        if (frames[n].base == kFall && frames[n - 1].base == kFall && frames[n].at.z > frames[n - 1].at.z + 0.01f)
            return "her fall rose from " + Place(frames[n - 1].at) + " to " + Place(frames[n].at) + " at frame " +
                   std::to_string(n);
    return "";
}

bool Seen(const std::vector<Frame>& frames, int32_t base) {
    for (const Frame& f : frames)
        if (f.base == base) return true;
    return false;
}

struct Case {
    const char* name;
    std::function<std::string()> script;
    std::function<int32_t()> frames;
    std::function<bool(const std::vector<Frame>&)> from;
    std::function<std::string(const std::vector<Frame>&, const std::string&, uint64_t)> judge;
};

const Case kCases[] = {
    {"hang", [] { return PLAYERKIT_HangScript(kFirstFrame); },
     [] { return PLAYERKIT_HangClimbPress(kFirstFrame) + 90; },
     [](const std::vector<Frame>& f) { return f.back().base == kTakeoff; },
     [](const std::vector<Frame>& f, const std::string& log, uint64_t step) { return JudgeHang(f, log, step, true); }},
    {"ledge", [] { return PLAYERKIT_LedgeScript(kFirstFrame); },
     [] { return PLAYERKIT_LedgeScriptEnd(kFirstFrame) + 90; },
     [](const std::vector<Frame>& f) { return f.back().base == kTakeoff; },
     [](const std::vector<Frame>& f, const std::string& log, uint64_t step) { return JudgeHang(f, log, step, false); }},
    // Back at the surface after the dive, before the stroke to the rim.
    {"swim", [] { return PLAYERKIT_SwimScript(kFirstFrame); },
     [] { return PLAYERKIT_SwimScriptEnd(kFirstFrame) + 150; },
     [](const std::vector<Frame>& f) { return f.back().base == kSurface && Seen(f, kDive); },
     JudgeWaterExit},
    {"ladder", [] { return PLAYERKIT_LadderScript(kFirstFrame); },
     [] { return PLAYERKIT_LadderScriptEnd(kFirstFrame) + 150; },
     [](const std::vector<Frame>& f) { return f.back().base == kTakeoff; },
     JudgeLadder},
};

[[noreturn]] void RunCase(const Case& c, uint64_t step) {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    DEMORUN_StartIn("demo_yard");
    const std::string name = std::string(c.name) + ".input";
    DEMORUN_UseScript(folder, name.c_str(), c.script());
    setenv("HALCYRA_WALL_CLOCK", "1", 1);
    Watch watch;
    watch.step = step;
    watch.from = c.from;
    g_watch = &watch;
    const auto [result, log] = DEMORUN_Play(std::to_string(c.frames()), AtCall);
    std::string verdict = CheckFalls(watch.frames);
    if (verdict.empty()) verdict = c.judge(watch.frames, log, step);
    if (verdict != "ok") fprintf(stderr, "%s", log.c_str());
    fprintf(stderr, "%s: %s\n", c.name, verdict.c_str());
    exit(result);
}

TEST(HangPlaceDemoDeathTest, HerHangAndExitPlacesHoldAtThirtiethsAndAtTheLongestFrames) {
    for (const Case& c : kCases)
        for (uint64_t step : {kThirtiethNs, kLongestNs}) {
            SCOPED_TRACE(std::string(c.name) + (step == kLongestNs ? " at the longest frames" : " at thirtieths"));
            EXPECT_EXIT(RunCase(c, step), testing::ExitedWithCode(0), std::string(c.name) + ": ok\n");
        }
}

}  // namespace

// The whole game on the demo data with the kit's heroine script, on a clock
// that moves a thirtieth of a second a frame: she stands (her idle
// variations take turns), walks toward the camera (the ground move, 33,
// hands over to the walk, 35, whose stick band is 2), runs away from it
// (back in 33 with band 4, her blend's running record) across the hall and
// up its ramp (40 over 120 units) onto the platform, turns while the Left
// arrow is held, and stands still once every key is up; later she walks
// down the ramp to the floor and into the hall's west wall, which pushes
// her back, and stands again.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "platform/host/input_script.h"
#include "platform/host/registry.h"
#include "platform/pc/clock.h"
#include "platform/pc/controllers.h"
#include "platform/pc/game_main.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "platform/host/file_device.h"
#include "tests/tools/demo_archive.h"
#include "tests/player/game_thread_run.h"
#include "tests/tools/test_files.h"
#include "tools/player/nyra_blend_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// The script's frames count from the level code's first run, the start of
// play, however long the hall takes to load: the keys meet the hall's camera
// and level code at the same moments whatever the load adds.
constexpr int32_t kFirstFrame = 32;
// The script's last release, then two seconds more: the run quits then.
const int32_t kPlayedFrames = PLAYERKIT_HeroineScriptEnd(kFirstFrame) + 60;
// Only a run whose play never starts reaches this frame limit.
constexpr int32_t kFrameLimit = 3000;
// The top of the hall's platform; the ground lines' step (a line each 8
// units of climb or descent).
constexpr float kPlatformTop = 40.0f;
constexpr float kGroundLineStep = 8.0f;

uint64_t s_clockNs;
uint64_t FrameClock() {
    return s_clockNs;
}
// The hall's level code sets her down before the crate at 11 s of its own
// time (330 runs of a thirtieth of a second) and back where she stood at
// 13 s: the run's standard error is marked a few frames before the one and
// after the other, so the judge tells those jumps from her own moves.
constexpr int32_t kSetDownMarkRun = 330 - 10, kSetBackMarkRun = 390 + 10;
const char kSetDownMark[] = "heroine test: set-down window opens";
const char kSetBackMark[] = "heroine test: set-down window closes";
int32_t s_levelCodeRuns;
// Every drawn frame is marked with its number, her place and heading, and
// the pad's stick (the arrows and the slow-stick key as the game reads
// them), so the judge times her moves against the keys.
int32_t s_frame;
std::vector<HostScriptEvent> s_script;
int32_t s_playFrame;
void AtCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") == 0) {
        s_clockNs += 33333333u;
        const ControllerState* pad = PAD_GetController(0);
        const Instance* her = g_gameTracker.playerInstance.Get();
        if (pad && her)
            fprintf(stderr, "heroine test: frame %d at (%.3f, %.3f) heading %.4f stick %.3f %.3f\n", int(++s_frame),
                    double(her->position.x), double(her->position.y), double(her->rotation.z),
                    double(pad->GetAxis(0)), double(pad->GetAxis(1)));
        else
            fprintf(stderr, "heroine test: frame %d\n", int(++s_frame));
        if (s_playFrame > 0 && s_frame == s_playFrame + kPlayedFrames) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
    if (strcmp(name, "EVENT_RunUnitEventCode") == 0) {
        if (++s_levelCodeRuns == 1) {
            HOST_SetInputScript(s_script);
            s_playFrame = s_frame;
        }
        if (s_levelCodeRuns == kSetDownMarkRun) fprintf(stderr, "%s\n", kSetDownMark);
        if (s_levelCodeRuns == kSetBackMarkRun) fprintf(stderr, "%s\n", kSetBackMark);
    }
}

// A drawn frame: her place and heading, the stick, and the record and base
// state current then.
struct Sample {
    int32_t frame;
    float x, y, heading;
    float stick[2];
    int record, base;
    bool skip;  // the hall's level code may set her down
};

// What the keys ask while the stick holds still: a slow push (a walk), a
// full push straight ahead (a run), a full push half to the side (the Left
// arrow held as well). While it swings from one to the next it asks none
// of them.
enum class Keys { kNone, kRest, kWalk, kRun, kTurn };
Keys KeysOf(const Sample& s, const Sample* before) {
    if (!before || before->stick[0] != s.stick[0] || before->stick[1] != s.stick[1]) return Keys::kNone;
    const float side = fabsf(s.stick[0]), along = fabsf(s.stick[1]);
    const float push = hypotf(side, along);
    if (push < 0.01f) return Keys::kRest;
    if (side < 0.01f && push < 0.7f) return Keys::kWalk;
    if (side < 0.01f && push >= 0.99f) return Keys::kRun;
    if (side > 0.5f && along > 0.5f) return Keys::kTurn;
    return Keys::kNone;
}

// Her fastest mean speed over the floor, units a frame, over kSpan frames
// in a row that all ask the same keys and play the same record.
constexpr size_t kSpan = 10;
float Fastest(const std::vector<Sample>& samples, const std::vector<Keys>& keys, Keys want, int record) {
    float fastest = 0.0f;
    for (size_t end = kSpan; end < samples.size(); ++end) {
        bool inside = true;
        for (size_t i = end - kSpan; i <= end && inside; ++i)
            inside = keys[i] == want && samples[i].record == record && !samples[i].skip &&
                     samples[i].frame == samples[end - kSpan].frame + int32_t(i - (end - kSpan));
        if (!inside) continue;
        const Sample &a = samples[end - kSpan], &b = samples[end];
        fastest = std::max(fastest, hypotf(b.x - a.x, b.y - a.y) / float(kSpan));
    }
    return fastest;
}

// What the run printed: the records her controller went through (each
// change once), her speeds and the verdict.
struct Seen {
    std::vector<int> records;
    std::string verdict;
    float walkSpeed = 0.0f, runSpeed = 0.0f;
};

// Farther than she walks or runs in the second between two position lines
// (a few hundred units).
constexpr float kFarStep = 1000.0f;

Seen Judge(const std::string& log) {
    Seen seen;
    std::istringstream lines(log);
    std::string line;
    int current = -1;
    int base = -1;
    bool setDown = false, sawWindow = false;
    bool walkNamed = false, moveNamed = false, walkBand2 = false, runBand4 = false;
    std::vector<Sample> samples;
    // The idle variations started, with the frame each started at.
    std::vector<std::pair<int32_t, int>> idles;
    float lastX = 0.0f, lastY = 0.0f;
    // The first frame and the first position line after the set-down's
    // window may still show its jump back.
    bool haveLast = false, frameAfterBack = false, lineAfterBack = false;
    float highestGround = -1.0f;
    int groundLines = 0;
    // Down from the platform: a ground line within a step of the floor, then
    // her place on the floor itself; and a wall line there after it.
    bool backDown = false, onFloor = false, floorWall = false, pushedEast = false;
    while (std::getline(lines, line)) {
        int from = 0, to = 0, set = 0, anim = 0, frame = 0;
        float x = 0, y = 0, z = 0, heading = 0, sx = 0, sy = 0;
        char kind[16] = {};
        if (line.find("Player state: 33 -> 35 (PlayerStateGroundWalkA) at (") == 0) walkNamed = true;
        if (line.find("Player state: 35 -> 33 (PlayerStateGroundMove) at (") == 0) moveNamed = true;
        if (sscanf(line.c_str(), "Player state: %d -> %d", &from, &to) == 2) base = to;
        if (sscanf(line.c_str(), "heroine test: frame %d at (%f, %f) heading %f stick %f %f", &frame, &x, &y,
                   &heading, &sx, &sy) == 6) {
            samples.push_back({frame, x, y, heading, {sx, sy}, current, base, setDown || frameAfterBack});
            frameAfterBack = false;
        } else if (line == kSetDownMark) {
            setDown = true;
            sawWindow = true;
        } else if (line == kSetBackMark) {
            setDown = false;
            frameAfterBack = lineAfterBack = true;
        } else if (sscanf(line.c_str(), "Player band: %d -> %d at", &from, &to) == 2) {
            if (base == 35 && to == 2) walkBand2 = true;
            if (base == 33 && to == 4) runBand4 = true;
        } else if (sscanf(line.c_str(), "Player idle: %d -> %d at", &from, &to) == 2) {
            idles.emplace_back(samples.empty() ? 0 : samples.back().frame + 1, to);
        } else if (sscanf(line.c_str(), "Player blend: record %d -> %d (set %d, anim %d)", &from, &to, &set, &anim) == 4) {
            current = to;
            if (to >= 0 && (seen.records.empty() || seen.records.back() != to)) seen.records.push_back(to);
        } else if (sscanf(line.c_str(), "Player at: (%f, %f, %f) heading %f", &x, &y, &z, &heading) == 4) {
            // Outside the hall's set-down her second's moves stay short.
            if (!setDown && haveLast && !lineAfterBack && hypotf(x - lastX, y - lastY) > kFarStep)
                seen.verdict += "a jump outside the hall's set-down; ";
            lastX = x, lastY = y, haveLast = true;
            lineAfterBack = false;
            if (!setDown && backDown && z == 0.0f) onFloor = true;
        } else if (sscanf(line.c_str(), "Player wall: pushed (%f, %f) at (%f, %f, %f)", &sx, &sy, &x, &y, &z) == 5) {
            // The wall she walks into on the floor is the hall's west wall,
            // whose face looks east (+x): she is pushed that way.
            if (!setDown && onFloor && z == 0.0f) {
                floorWall = true;
                if (sx > 0.0f && fabsf(sy) < sx) pushedEast = true;
            }
        } else if (sscanf(line.c_str(), "Player ground: %15s at (%f, %f, %f)", kind, &x, &y, &z) == 4) {
            // The floor, the ramp and the platform are all plain ground.
            if (strcmp(kind, "plain") != 0) seen.verdict += std::string("ground ") + kind + " on her way; ";
            if (groundLines++ == 0 && z != 0.0f) seen.verdict += "her first ground not the floor; ";
            if (z > highestGround) highestGround = z;
            if (!setDown && highestGround >= kPlatformTop - kGroundLineStep && z < kGroundLineStep) backDown = true;
        }
    }
    const int want[] = {NYRA_BLEND_STAND, NYRA_BLEND_WALK, NYRA_BLEND_RUN, NYRA_BLEND_STAND};
    size_t w = 0;
    for (int r : seen.records)
        if (w < std::size(want) && r == want[w]) ++w;
    if (w != std::size(want)) seen.verdict += "records not stand, walk, run, stand; ";
    if (!walkNamed || !moveNamed) seen.verdict += "no state lines 33 -> 35 and back by class; ";
    if (!walkBand2) seen.verdict += "no band 2 in the walk; ";
    if (!runBand4) seen.verdict += "no band 4 in the run; ";

    std::vector<Keys> keys(samples.size(), Keys::kNone);
    int32_t firstPush = -1, release = -1;
    for (size_t i = 0; i < samples.size(); ++i) {
        keys[i] = KeysOf(samples[i], i ? &samples[i - 1] : nullptr);
        const bool resting = samples[i].stick[0] == 0.0f && samples[i].stick[1] == 0.0f;
        if (!resting && firstPush < 0) firstPush = samples[i].frame;
        if (resting && firstPush >= 0 && release < 0) release = samples[i].frame;
    }
    if (firstPush < 0 || release < 0) seen.verdict += "the keys never moved her and let her go; ";

    // Standing she plays her plain idle and then the fidget; never while a
    // key moves her; and again once she stands after the run.
    std::vector<int> beforeWalk;
    bool whileMoving = false, afterRelease = false;
    for (const auto& [frame, variation] : idles) {
        if (firstPush < 0 || frame < firstPush) beforeWalk.push_back(variation);
        else if (release < 0 || frame < release) whileMoving = true;
        else afterRelease = true;
    }
    if (beforeWalk.empty() || beforeWalk.front() != NYRA_IDLE_PLAIN ||
        std::count(beforeWalk.begin(), beforeWalk.end(), NYRA_IDLE_FIDGET) == 0)
        seen.verdict += "no plain idle and then the fidget while she first stood; ";
    if (whileMoving) seen.verdict += "an idle variation while a key moved her; ";
    if (!afterRelease) seen.verdict += "no idle variation once she stood again; ";

    // Speeds from her positions, each the fastest over a span of frames
    // while the stick held still: the walk's on the walking record under the
    // slow push, the run's on the running record under the full one. The
    // kit's walk plays an 8-unit loop at the band-2 rate of the slow push
    // (0.7: 5.6 units a frame), its run a 20-unit loop: she must run at more
    // than twice her walking speed.
    seen.walkSpeed = Fastest(samples, keys, Keys::kWalk, NYRA_BLEND_WALK);
    seen.runSpeed = Fastest(samples, keys, Keys::kRun, NYRA_BLEND_RUN);
    if (!(seen.walkSpeed > 0.0f)) seen.verdict += "no way made while walking; ";
    if (!(seen.runSpeed > 2.0f * seen.walkSpeed)) seen.verdict += "she runs no faster than twice her walk; ";

    // Her heading turns only while the stick asks for a new one: not while
    // she stands, nor over the last frames of the walk once she faces its
    // way. Left held with Up swings the stick an eighth of a turn (0.785)
    // to the side, and she turns with it: by half a radian at least while
    // the stick swings toward that push and holds it.
    std::vector<Keys> toward(samples.size(), Keys::kNone);
    for (size_t i = samples.size(); i-- > 0;)
        toward[i] = keys[i] != Keys::kNone || i + 1 == samples.size() ? keys[i] : toward[i + 1];
    float turned = 0.0f;
    bool turnedStanding = false, turnedLateInWalk = false;
    int32_t walkEnd = -1;
    for (size_t i = 1; i < samples.size(); ++i)
        if (keys[i] == Keys::kWalk) walkEnd = int32_t(i);
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample &a = samples[i - 1], &b = samples[i];
        if (a.skip || b.skip) continue;
        const float turn = fabsf(MATH_AngleDifference(a.heading, b.heading));
        if (toward[i] == Keys::kTurn) turned += turn;
        if (keys[i] == Keys::kRest && turn > 0.0f) turnedStanding = true;
        if (keys[i] == Keys::kWalk && walkEnd >= 0 && int32_t(i) > walkEnd - int32_t(kSpan) && turn > 0.001f)
            turnedLateInWalk = true;
    }
    if (turned < 0.5f) seen.verdict += "no turn while Left was held; ";
    if (turnedStanding) seen.verdict += "her heading changed while she stood; ";
    if (turnedLateInWalk) seen.verdict += "her heading changed late in the walk; ";

    // Once every key is up she stands still (the level code's set-down
    // aside).
    // So she does whenever the keys have let her go, more than two frames
    // after the last frame that moved the stick.
    bool movedAfterRelease = false;
    int32_t lastPushed = -1;
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample &a = samples[i - 1], &b = samples[i];
        if (a.stick[0] != 0.0f || a.stick[1] != 0.0f) lastPushed = a.frame;
        const bool resting = b.stick[0] == 0.0f && b.stick[1] == 0.0f;
        if (release >= 0 && resting && a.frame > lastPushed + 2 && !a.skip && !b.skip && (b.x != a.x || b.y != a.y))
            movedAfterRelease = true;
    }
    if (movedAfterRelease) seen.verdict += "she moved after she stopped; ";
    if (current != NYRA_BLEND_STAND) seen.verdict += "not standing at the end; ";
    if (base != 33) seen.verdict += "not in the ground move at the end; ";
    if (!sawWindow) seen.verdict += "no set-down window marked; ";
    // Lines each 8 units of climb: the ramp's top third at least.
    if (highestGround < kPlatformTop - kGroundLineStep) seen.verdict += "no ground line up the ramp; ";
    if (!backDown) seen.verdict += "no ground line down the ramp to the floor; ";
    if (!onFloor) seen.verdict += "not on the floor after the ramp; ";
    if (!floorWall) seen.verdict += "no wall line on the floor after the ramp; ";
    if (floorWall && !pushedEast) seen.verdict += "the west wall did not push her east; ";
    if (seen.verdict.empty()) seen.verdict = "ok";
    return seen;
}

// Runs the demo on the script with standard error kept in a file; prints
// the judgement on the real standard error.
int RunHeroine() {
    TempFolder folder;
    std::string error;
    if (!TEST_PutDemoArchive(folder.Path(), "PC-W", &error, false)) return 99;
    const std::string script = PLAYERKIT_HeroineScript(kFirstFrame);
    std::string errors;
    if (!HOST_ParseInputScript(script.data(), script.size(), &s_script, &errors)) return 97;
    unsetenv("HALCYRA_INPUT");
    s_levelCodeRuns = 0;
    s_frame = 0;
    s_playFrame = 0;
    const auto [result, log] = PLAYERTEST_RunGameThread(folder, kFrameLimit, FrameClock, AtCall);
    const Seen seen = Judge(log);
    if (seen.verdict != "ok") fprintf(stderr, "%s\n", log.c_str());
    std::string records;
    for (int r : seen.records) records += std::to_string(r) + " ";
    fprintf(stderr, "heroine: %s (records %s; walk %.2f, run %.2f units a frame)\n", seen.verdict.c_str(),
            records.c_str(), double(seen.walkSpeed), double(seen.runSpeed));
    if (chdir("/") != 0) return 98;
    return result;
}

TEST(HeroineRunDeathTest, SheStandsWalksStandsRunsAndStandsAndMovesOnlyWhileMoving) {
    EXPECT_EXIT(exit(RunHeroine()), testing::ExitedWithCode(PC_EXIT_OK), "heroine: ok ");
}

}  // namespace

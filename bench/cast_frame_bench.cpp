// The whole cast in a frame: the game's own frame (the recording device
// answering every call and keeping no log) in the demo hall with the
// heroine walking in loops by script, N guards of the data kit (the demo's
// own three besides) with their behaviour trees, facing the middle of the
// hall where she walks, who come for her once they see her, and 40
// physical objects of every family the demo has along the hall's walls, all
// born from the hall's intros. Counters: the engine's median time per frame
// of play (engine_us_per_frame, from runs with no measurement points on),
// its split by subsystem (share_*_us, from runs with the frame's share
// scopes on, which add a few clock reads per instance: each share's median
// frame, so the shares need not add up to the frame), the enemies born,
// those that hold her among their targets and those that have seen her
// clearly, and the growth per guard over the row of one guard.
//
// The game's pool holds 208 instances, and the hall's floor (700 by 800)
// holds 64 guards and 40 objects without their bodies overlapping: 200
// objects, or 256 guards, cannot stand in it. Rows of 1, 64 and 128 guards
// with no objects show the slope beyond.
//
// Each run is a process of its own, as the demo frame's (bench_main.cpp
// hands --cast-frame-run=<guards>,<objects>,<profile> to BENCH_CastFrameRun);
// a row makes three runs of each kind and takes the medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ai/enemy/enemy_record.h"
#include "ai/states/perception.h"
#include "bench/demo_frame_run.h"
#include "core/math/angles.h"
#include "core/loop/frame_profile.h"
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
#include "tools/ai/enemy_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/input/input_script_writer.h"
#include "tools/units/world_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// Pumps of a run, and frames of play left out at its start: she is
// walking among the guards by then.
constexpr const char* kPumps = "700";
constexpr size_t kSettlingFrames = 150;
constexpr unsigned kRunSecondsLimit = 300;
constexpr int kRunAttempts = 2;
constexpr int32_t kObjects = 40;
constexpr int kRunsOfEachKind = 3;

const char* const kShareNames[FRAMESHARE_COUNT] = {"other", "player",  "ai",   "physics", "instances",
                                                    "camera", "effects", "draw", "sound"};

// The demo's physical objects of every family: one blasted wall and one
// drawbridge (a wall is dozens of bodies: more of them would be a rubble
// benchmark), then in turn the lever, door, brazier, woodpile, barrel,
// dummy, gem, crate, pool, crossbow, mortar, pistol, bolt, bomb,
// checkpoint, staged crate and turret.
constexpr int16_t kCastOnceIds[] = {99, 98};
constexpr int16_t kCastObjectIds[] = {70, 71, 72, 73, 74, 83, 75, 76, 1, 80, 82, 81, 84, 85, 7, 111, 110};

int16_t CastObject(int32_t i) {
    if (size_t(i) < std::size(kCastOnceIds)) return kCastOnceIds[i];
    return kCastObjectIds[(size_t(i) - std::size(kCastOnceIds)) % std::size(kCastObjectIds)];
}

// The hall's floor runs over x 300..1000 and y -400..400. The objects stand
// in a ring 40 inside its walls, evenly spaced; up to 64 guards take an 8 by
// 8 grid inside the ring, more a 12 by 11 grid over the floor.
UnitPoint ObjectPlace(int32_t i, int32_t objects) {
    const float x0 = 340.0f, x1 = 960.0f, y0 = -360.0f, y1 = 360.0f;
    const float w = x1 - x0, h = y1 - y0;
    float d = (2.0f * (w + h)) * float(i) / float(objects);
    if (d < w) return {x0 + d, y0, 0.0f};
    d -= w;
    if (d < h) return {x1, y0 + d, 0.0f};
    d -= h;
    if (d < w) return {x1 - d, y1, 0.0f};
    return {x0, y1 - (d - w), 0.0f};
}
UnitPoint GuardPlace(int32_t i, int32_t guards) {
    if (guards <= 64) return {405.0f + 78.0f * float(i % 8), -290.0f + 83.0f * float(i / 8), 0.0f};
    return {340.0f + 56.0f * float(i % 12), -370.0f + 70.0f * float(i / 12), 0.0f};
}

void AddCast(WorldKit& world, int32_t guards, int32_t objects) {
    for (UnitDesc& unit : world.units) {
        if (unit.name != kDemoStartUnit) continue;
        for (int32_t i = 0; i < objects && i < 32; ++i) {
            const uint16_t id = uint16_t(CastObject(i));
            if (std::find(unit.objectIds.begin(), unit.objectIds.end(), id) == unit.objectIds.end())
                unit.objectIds.push_back(id);
        }
        for (int32_t i = 0; i < objects; ++i)
            unit.intros.push_back({CastObject(i), 2000 + i, ObjectPlace(i, objects), 0});
        // The guards are guard_03's kind, which carries nothing (guard_01's
        // pistol would take a second instance each); they face the middle
        // of the hall, where she walks, so that she comes into their sight.
        for (int32_t i = 0; i < guards; ++i) {
            UnitIntroDesc guard{kGuardObjectIds[2], 3000 + i, GuardPlace(i, guards), 0};
            const Vector at(guard.position.x, guard.position.y, 0.0f), middle(650.0f, 0.0f, 0.0f);
            guard.rotation.z = MATH_HeadingBetweenPoints(at, middle);
            unit.intros.push_back(guard);
        }
        unit.introData.resize(unit.intros.size());
        unit.introDataLinks.resize(unit.intros.size());
    }
}

// She walks forward (the slow-stick key with Up) and turns left and right
// in turn, so she keeps crossing the hall among the cast.
std::string CastScript() {
    std::string s = "# The heroine walks forward and weaves left and right.\n";
    s += "60 key-down R\n60 key-down Up\n";
    for (int32_t f = 90, k = 0; f < 4000; f += 45, ++k) {
        const char* key = k % 2 ? "Right" : "Left";
        s += std::to_string(f) + " key-down " + key + "\n";
        s += std::to_string(f + 20) + " key-up " + key + "\n";
    }
    return s;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// --- The run inside its own process --------------------------------------------------------

struct CastClock {
    uint64_t lastEnd = 0;
    bool lastWasPlay = false;
    std::vector<double> playMicroseconds;
    FrameProfile profile;
    uint64_t lastShares[FRAMESHARE_COUNT] = {};
    std::vector<double> shares[FRAMESHARE_COUNT];
    int32_t guards = 0, seeing = 0, knowing = 0;
};
CastClock g_cast;

// How many enemies there are and how many have seen her clearly.
void CountGuards() {
    Instance* her = g_gameTracker.playerInstance.Get();
    int32_t guards = 0, seeing = 0, knowing = 0;
    for (Instance* i = g_instanceActiveList; i; i = i->next) {
        EnemyRecord* r = ENEMY_GetRecord(i);
        if (!r) continue;
        ++guards;
        const PerceptionTarget* slot = her ? r->perception.FindSlot(her) : nullptr;
        if (slot) ++knowing;
        if (slot && (slot->flags & kTargetEverSeenClear)) ++seeing;
    }
    g_cast.guards = guards;
    g_cast.seeing = std::max(g_cast.seeing, seeing);
    g_cast.knowing = std::max(g_cast.knowing, knowing);
}

void AtCastCall(const char* name) {
    if (strcmp(name, "GFX_EndFrame") != 0) return;
    const uint64_t now = HOST_MonotonicNanoseconds();
    PROFILE_Flush();
    const bool play = GFX_GetTerrainDrawStats().items > 0;
    if (play && g_cast.lastWasPlay) {
        g_cast.playMicroseconds.push_back(double(now - g_cast.lastEnd) * 1e-3);
        if (g_frameProfile && g_cast.playMicroseconds.size() > kSettlingFrames) {
            for (int s = 0; s < FRAMESHARE_COUNT; ++s)
                g_cast.shares[s].push_back(double(g_cast.profile.nanoseconds[s] - g_cast.lastShares[s]) * 1e-3);
        }
    }
    memcpy(g_cast.lastShares, g_cast.profile.nanoseconds, sizeof g_cast.lastShares);
    if (play && g_cast.playMicroseconds.size() % 32 == 0) CountGuards();
    // The count's time goes to no frame and no share.
    g_cast.lastEnd = HOST_MonotonicNanoseconds();
    if (g_frameProfile) g_frameProfile->since = g_cast.lastEnd;
    g_cast.lastWasPlay = play;
}

// --- The benchmark ------------------------------------------------------------------------

struct CastResult {
    bool ok = false;
    size_t frames = 0;
    double medianMicroseconds = 0.0;
    double shares[FRAMESHARE_COUNT] = {};
    int32_t guards = 0, seeing = 0, knowing = 0;
};

CastResult RunOnce(int32_t guards, int32_t objects, bool profile) {
    CastResult result;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return result;
    self[length] = 0;
    const std::string command = std::string("'") + self + "' --cast-frame-run=" + std::to_string(guards) + "," +
                                std::to_string(objects) + "," + (profile ? "1" : "0") + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        double median = 0.0;
        size_t frames = 0;
        int32_t born = 0, seeing = 0, knowing = 0;
        if (sscanf(line, "cast-frame %zu %lf %d %d %d", &frames, &median, &born, &seeing, &knowing) == 5) {
            result.knowing = knowing;
            result.frames = frames;
            result.medianMicroseconds = median;
            result.guards = born;
            result.seeing = seeing;
            result.ok = frames > 0;
        }
        int share = 0;
        double us = 0.0;
        if (sscanf(line, "cast-share %d %lf", &share, &us) == 2 && share >= 0 && share < FRAMESHARE_COUNT)
            result.shares[share] = us;
    }
    if (pclose(pipe) != 0) result.ok = false;
    return result;
}

CastResult Run(int32_t guards, int32_t objects, bool profile) {
    CastResult result;
    for (int attempt = 0; attempt < kRunAttempts && !result.ok; ++attempt) result = RunOnce(guards, objects, profile);
    return result;
}

// Engine time per frame of the rows run so far, by guards and objects.
std::map<std::pair<int32_t, int32_t>, double> g_rows;

void BM_CastFrame(benchmark::State& state) {
    const int32_t guards = int32_t(state.range(0)), objects = int32_t(state.range(1));
    CastResult plain, profiled;
    for (auto _ : state) {
        std::vector<CastResult> plains, profileds;
        for (int run = 0; run < kRunsOfEachKind; ++run) {
            plains.push_back(Run(guards, objects, false));
            profileds.push_back(Run(guards, objects, true));
        }
        for (const std::vector<CastResult>* runs : {&plains, &profileds})
            for (const CastResult& r : *runs)
                if (!r.ok) {
                    state.SkipWithError("a cast run did not reach the hall");
                    return;
                }
        // The run of the median time, and each share's median over the runs.
        std::sort(plains.begin(), plains.end(),
                  [](const CastResult& a, const CastResult& b) { return a.medianMicroseconds < b.medianMicroseconds; });
        plain = plains[plains.size() / 2];
        profiled = profileds[0];
        for (int s = 0; s < FRAMESHARE_COUNT; ++s) {
            std::vector<double> values;
            for (const CastResult& r : profileds) values.push_back(r.shares[s]);
            profiled.shares[s] = Median(values);
        }
        state.SetIterationTime(plain.medianMicroseconds * 1e-6);
    }
    state.counters["engine_us_per_frame"] = plain.medianMicroseconds;
    state.counters["frames_of_play"] = double(plain.frames);
    state.counters["enemies_born"] = plain.guards;
    state.counters["enemies_seeing_her"] = plain.seeing;
    state.counters["enemies_knowing_her"] = plain.knowing;
    double sum = 0.0;
    for (int s = 0; s < FRAMESHARE_COUNT; ++s) {
        state.counters[std::string("share_") + kShareNames[s] + "_us"] = profiled.shares[s];
        sum += profiled.shares[s];
    }
    state.counters["shares_sum_us"] = sum;
    g_rows[{guards, objects}] = plain.medianMicroseconds;
    const auto first = g_rows.find({1, objects});
    if (guards > 1 && first != g_rows.end())
        state.counters["us_per_guard_over_1"] = (plain.medianMicroseconds - first->second) / double(guards - 1);
}
BENCHMARK(BM_CastFrame)
    ->Name("CastFrame")
    ->ArgNames({"guards", "objects"})
    ->Args({1, kObjects})
    ->Args({16, kObjects})
    ->Args({64, kObjects})
    ->Args({1, 0})
    ->Args({64, 0})
    ->Args({128, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int BENCH_CastFrameRun(const char* arguments) {
    int guards = 0, objects = 0, profile = 0;
    if (sscanf(arguments, "%d,%d,%d", &guards, &objects, &profile) != 3 || guards < 0 || objects < 0) return 2;
    alarm(kRunSecondsLimit);
    TempFolder folder;
    std::string error;
    if (folder.Path().empty() ||
        !DEMO_WriteArchive(folder.Path(), "PC-W", &error, false, kDemoStartUnit,
                           [&](WorldKit& w) { AddCast(w, guards, objects); }))
        return 3;
    if (!INPUTKIT_WriteScript(folder.Path(), "cast.input", CastScript(), &error)) return 3;
    HOST_SetSettingsFolder((folder / "config").c_str());
    PC_SetDefaultSettings();
    g_pcSettings.graphics.modeId = RENDER_PackModeID(800, 600, 60);
    g_pcSettings.graphics.useShader30 = 0;
    g_pcSettings.graphics.fullscreen = 0;
    PC_SaveSettings();
    if (chdir(folder.Path().c_str()) != 0) return 4;
    setenv("HALCYRA_HEADLESS", "1", 1);
    setenv("HALCYRA_FRAMES", kPumps, 1);
    setenv("HALCYRA_GFX", "record", 1);
    setenv("HALCYRA_INPUT", "cast.input", 1);
    RecordGfxSystem* system = new RecordGfxSystem;
    system->adapters.push_back(RECORD_DefaultAdapter());
    system->keepLog = false;
    HOST_InstallGfxSystem(system);
    HOST_SetFileWorkAwaited(true);
    if (profile) PROFILE_Install(&g_cast.profile);
    g_callRecorder = AtCastCall;
    char line[8] = "";
    const int32_t result = PC_Main(line);
    g_callRecorder = nullptr;
    PROFILE_Install(nullptr);
    std::vector<double>& times = g_cast.playMicroseconds;
    if (times.size() > kSettlingFrames) times.erase(times.begin(), times.begin() + long(kSettlingFrames));
    printf("cast-frame %zu %.1f %d %d %d\n", times.size(), Median(times), g_cast.guards, g_cast.seeing, g_cast.knowing);
    for (int s = 0; s < FRAMESHARE_COUNT && !g_cast.shares[s].empty(); ++s)
        printf("cast-share %d %.2f\n", s, Median(g_cast.shares[s]));
    fflush(stdout);
    return result;
}

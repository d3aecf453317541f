// The heroine's frame: the demo hall loaded from the data kit's archive, she
// born from its intro; each frame 32 messages posted to her through the
// real routing (to her states at once, into her queues, or dropped), then
// PLAYER_Process (timers, input, the machine draining its queue, probes)
// and PLAYER_AfterMove; against a plain loop handing the same 32 pairs from
// an array straight to her machine's handlers.
//
// Her target categories: 200 crates of the hall spread over the ten
// categories, each category with one set of three tests (distance, flat
// angle from her facing, height) and category 0 picking only in sight;
// each frame PLAYER_ScanAllTargets files them and category 0 picks its
// best. Against a plain loop over an array of the 200 positions applying
// the same tests and the same line probe to category 0's nearest passing
// crate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "platform/host/file_device.h"
#include "platform/pc/pc_main.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_messages.h"
#include "player/player_tuning.h"
#include "player/targets/target_lists.h"
#include "player/targets/target_tests.h"
#include "core/memory/allocator.h"
#include "world/instance/instance_messages.h"
#include "tests/player/player_birth.h"
#include "tests/tools/test_files.h"
#include "tests/world/units/world_reset.h"
#include "tools/archive/archive_writer.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr int kMessages = 32;

// Messages no state of hers acts on, in the routes they take: the next-frame
// queue, the queue being drained, to her states at once (plain ground, a
// contact that reaches no state unless asked for), presses and releases.
struct Pair {
    uint32_t code;
    uintptr_t data;
};
const Pair kPairs[8] = {{0x123456, 1}, {0x777, 2},        {0x4010008, 0}, {0x4000001, 0},
                        {0x80000055, 0}, {0x20000055, 0}, {0x100011, 3},  {0x400b1, 0}};

class PlayerBench {
public:
    PlayerBench() : m_loader(HOST_CreateFileDevice(m_folder.Path().c_str())) {
        ArchiveWriter archive;
        std::string error;
        if (!WORLDKIT_Add(DEMO_World(), &archive, &error) ||
            !archive.Write(m_folder.Path() + "/BIGFILE.DAT", &error))
            return;
        m_previous = FILE_GetFileSystem();
        FILE_SetDataFolder("PC-W");
        m_bigFile = new BigFile(&m_loader);
        if (!m_bigFile->Open("BIGFILE.DAT")) return;
        FILE_SetFileSystem(m_bigFile);
        worldtest::ResetTracker();
        INSTANCE_InitPool();
        STREAM_LoadObjectLists();
        STREAM_LoadUnit(kDemoStartUnit, nullptr, 1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (STREAM_IsFileSystemBusy() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        player = PLAYERTEST_BirthFromIntro(kDemoPlayerObjectId);
        g_gameTracker.timeMult = g_gameTracker.realTimeMult = 1.0f;
        g_gameTracker.timeMultFixed = 4096.0f;
        for (int i = 0; i < kMessages; ++i) pairs.push_back(kPairs[i % 8]);
    }
    ~PlayerBench() {
        m_loader.WaitAll();
        worldtest::DropUnitsAndObjects();
        worldtest::FreeWorldLists();
        worldtest::ResetTracker();
        FILE_SetFileSystem(m_previous);
        delete m_bigFile;
    }

    void Frame() {
        for (const Pair& p : pairs) PLAYER_Message(player, p.code, p.data);
        PLAYER_Process(player, &g_gameTracker);
        PLAYER_AfterMove(player, &g_gameTracker);
    }
    void Plain() {
        PlayerStateMachine* machine = g_playerStateMachine;
        for (const Pair& p : pairs) {
            PlayerMessage m{p.code, p.data};
            machine->DispatchMessage(&m);
        }
    }

    Instance* player = nullptr;
    std::vector<Pair> pairs;

private:
    TempFolder m_folder;
    FileLoader m_loader;
    BigFile* m_bigFile = nullptr;
    FileSystem* m_previous = nullptr;
};

void BM_PlayerFrame(benchmark::State& state) {
    PlayerBench bench;
    if (!bench.player || !g_playerStateMachine) {
        state.SkipWithError("the heroine was not born");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "player_frame", "plain_dispatch", [&] { bench.Frame(); }, [&] { bench.Plain(); });
    state.counters["player_frame_us"] = state.counters["player_frame_ns_per_op"] / 1000.0;
    state.counters["plain_dispatch_us"] = state.counters["plain_dispatch_ns_per_op"] / 1000.0;
}
BENCHMARK(BM_PlayerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int kCrates = 200;
constexpr int32_t kCrateObjectId = 1;

// One configuration in game memory: a set of three tests ranked by distance.
struct BenchConfig {
    TargetCategoryConfig config;
    Ptr32<TargetTestSet> setSlot;
    TargetTestSet set;
    Ptr32<TargetTest> testSlots[3];
    TargetTest tests[3];
    TargetRanking ranking;
};

class TargetBench {
public:
    explicit TargetBench(PlayerBench& world) {
        PlayerTargets* targets = g_playerTargets;
        if (!targets || !world.player) return;
        m_config = static_cast<BenchConfig*>(MEM_Alloc(sizeof(BenchConfig)));
        if (!m_config) return;
        BenchConfig& c = *new (m_config) BenchConfig{};
        c.tests[0] = TargetTest{TARGETMEASURE_DISTANCE, 1, 900.0f, {}};
        c.tests[1] = TargetTest{TARGETMEASURE_FLAT_ANGLE, 1, 50.0f, {0.0f, -1.0f, 0.0f}};
        c.tests[2] = TargetTest{TARGETMEASURE_HEIGHT, 1, 400.0f, {}};
        c.ranking.type = TARGETMEASURE_DISTANCE;
        c.set.ranking = &c.ranking;
        c.set.testCount = 3;
        for (int k = 0; k < 3; ++k) c.testSlots[k] = &c.tests[k];
        c.config.setCount = 1;
        c.setSlot = &c.set;
        BenchConfig* sight = static_cast<BenchConfig*>(MEM_Alloc(sizeof(BenchConfig)));
        if (!sight) return;
        m_sightConfig = new (sight) BenchConfig(c);
        m_sightConfig->config.flags = TARGETCONFIG_SIGHT_TO_PICK;
        m_sightConfig->setSlot = &m_sightConfig->set;
        m_sightConfig->set.ranking = &m_sightConfig->ranking;
        for (int k = 0; k < 3; ++k) m_sightConfig->testSlots[k] = &m_sightConfig->tests[k];
        for (int32_t n = 0; n < kPlayerTargetCategoryCount; ++n)
            PLAYER_SetCategoryActiveConfig(n, n == 0 ? &m_sightConfig->config : &c.config, true);
        ObjectData* crate = OBJECT_GetLoadedData(kCrateObjectId);
        if (!crate) return;
        // Rings about her from 100 to 1090 units, at every angle.
        const Vector at = world.player->position;
        for (int i = 0; i < kCrates; ++i) {
            const float radius = 100.0f + float(i % 100) * 10.0f, angle = float(i) * 2.39996f;
            const Vector p(at.x + radius * std::sin(angle), at.y - radius * std::cos(angle), at.z + float(i % 7) * 60.0f);
            Instance* instance = INSTANCE_BirthObject(1, p, Vector(0.0f, 0.0f, 0.0f), nullptr, crate, 0, 0);
            if (!instance) return;
            // Each crate in one category only, ten categories by turns.
            PLAYER_RemoveInstanceFromTargetLists(targets, instance);
            const int32_t n = i % kPlayerTargetCategoryCount;
            targets->categories[n]->AddCandidate(instance, 1u << n, -1);
            m_crates.push_back(instance);
            m_positions.push_back(instance->position);
            m_categories.push_back(n);
        }
        m_records = std::make_unique<TargetRecord[]>(m_crates.size());
        for (size_t i = 0; i < m_crates.size(); ++i) INSTANCE_RefSet(&m_records[i].instance, m_crates[i]);
        m_player = world.player;
        ready = true;
    }

    void Frame() {
        PLAYER_ScanAllTargets(g_playerTargets, 1.0f);
        benchmark::DoNotOptimize(PLAYER_GetCategoryBestTarget(0));
    }
    void Plain() {
        const Vector eye = Eye();
        const Vector rotation = m_player->rotation;
        int passed = 0;
        int nearest = -1;
        float nearestDistance = 0.0f;
        for (size_t i = 0; i < m_positions.size(); ++i) {
            const Vector& p = m_positions[i];
            const BenchConfig& c = m_categories[i] == 0 ? *m_sightConfig : *m_config;
            bool pass = true;
            for (const TargetTest& t : c.tests) pass = pass && TARGET_PassesTest(t, eye, rotation, p);
            if (!pass) continue;
            ++passed;
            if (m_categories[i] != 0) continue;
            const float d = TARGET_Measure(TARGETMEASURE_DISTANCE, nullptr, eye, rotation, p);
            if (nearest < 0 || d < nearestDistance) nearest = int(i), nearestDistance = d;
        }
        if (nearest >= 0)
            benchmark::DoNotOptimize(TARGET_HasLineOfSight(m_player, eye, &m_records[size_t(nearest)], nullptr));
        benchmark::DoNotOptimize(passed);
    }
    // The categories go back to their own configurations before these go.
    ~TargetBench() {
        for (int32_t n = 0; g_playerTargets && n < kPlayerTargetCategoryCount; ++n) {
            PlayerTargetCategory* category = g_playerTargets->categories[n];
            category->SetActiveConfig(category->active, false);
            category->SetActiveConfig(nullptr, false);
        }
        if (m_config) MEM_Free(m_config);
        if (m_sightConfig) MEM_Free(m_sightConfig);
    }
    Vector Eye() const {
        Vector eye = m_player->position;
        eye.z += g_playerTuningBlock.Get(kTuningEyeHeight);
        return eye;
    }

    bool ready = false;

private:
    BenchConfig* m_config = nullptr;
    BenchConfig* m_sightConfig = nullptr;
    Instance* m_player = nullptr;
    std::vector<Instance*> m_crates;
    std::vector<Vector> m_positions;
    std::vector<int32_t> m_categories;
    std::unique_ptr<TargetRecord[]> m_records;
};

void BM_PlayerTargets(benchmark::State& state) {
    PlayerBench world;
    if (!world.player || !g_playerTargets) {
        state.SkipWithError("the heroine or her categories were not made");
        return;
    }
    TargetBench bench(world);
    if (!bench.ready) {
        state.SkipWithError("the crates were not born");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "scan_all_targets", "plain_tests", [&] { bench.Frame(); }, [&] { bench.Plain(); });
    state.counters["scan_all_targets_us"] = state.counters["scan_all_targets_ns_per_op"] / 1000.0;
    state.counters["plain_tests_us"] = state.counters["plain_tests_ns_per_op"] / 1000.0;
}
BENCHMARK(BM_PlayerTargets)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

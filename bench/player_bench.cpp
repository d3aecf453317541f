// The heroine's frame: the demo hall loaded from the data kit's archive, she
// born from its intro; each frame 32 messages posted to her through the
// real routing (to her states at once, into her queues, or dropped), then
// PLAYER_Process (timers, input, the machine draining its queue, probes)
// and PLAYER_AfterMove; against a plain loop handing the same 32 pairs from
// an array straight to her machine's handlers.
#include <benchmark/benchmark.h>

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

}  // namespace

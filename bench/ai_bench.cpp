// The AI's frame for 1, 16 and 64 guards: the three frame hooks running the
// 13 queues against a plain loop that calls the same jobs per enemy in the
// order the queues would, with the same budgets (one perception, six motion
// watches and one nav agent a frame). Microseconds per frame.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "ai/ai_frame.h"
#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/jobs/ai_scheduler.h"
#include "bench/paired.h"
#include "platform/host/host.h"
#include "tools/ai/enemy_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kFrames = 100;

struct Guards {
    explicit Guards(int32_t count) {
        INSTANCE_InitPool();
        if (!g_aiScheduler) AI_CreateScheduler();
        if (!g_enemyKindRegistry) AI_CreateEnemyKindRegistry();
        data = ENEMYKIT_Place(ENEMYKIT_GuardData(), &memory);
        object.flags = kObjectCharacter;
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.objectId = kGuardObjectIds[0];
        object.dataBlock = reinterpret_cast<uint8_t*>(data);
        for (int32_t i = 0; i < count; ++i) {
            Instance* guard = INSTANCE_Alloc();
            INSTANCE_InitFromObject(guard, &object, 0, 0);
            guard->position = Vector(float(100 * i), 0.0f, 0.0f);
            ENEMY_Create(guard);
            guards.push_back(guard);
        }
        g_gameTracker.timeMult = 1.0f;
    }
    ~Guards() {
        for (Instance* guard : guards) ENEMY_Destroy(guard);
        INSTANCE_InitPool();
    }

    void HookFrames() {
        for (int32_t f = 0; f < kFrames; ++f) {
            AI_BeginFrame();
            AI_RunPostInstanceQueue();
            AI_EndFrame();
        }
    }

    // The same jobs, called directly in queue order; with trees also each
    // guard's tree and family step, as the tree benchmark's hook frames run.
    void PlainFrames(bool trees = false) {
        const int32_t n = int32_t(guards.size());
        for (int32_t f = 0; f < kFrames; ++f) {
            for (Instance* g : guards) {
                EnemyRecord* r = ENEMY_GetRecord(g);
                r->tuningRefresh.Run();
                r->memoryJob.Run();
            }
            ENEMY_GetRecord(guards[size_t(next % n)])->perception.job.Run();
            // Six motion watches a frame, in turn.
            for (int32_t k = 0; k < 6 && k < n; ++k) ENEMY_GetRecord(guards[size_t(watchNext++ % n)])->motionWatch.Run();
            for (Instance* g : guards) ENEMY_GetRecord(g)->proxyPose.Run();
            if (trees) {
                for (Instance* g : guards) ENEMY_GetRecord(g)->tree.Run();
                for (Instance* g : guards) ENEMY_FamilyProcess(g, &g_gameTracker);
            }
            for (Instance* g : guards) ENEMY_GetRecord(g)->follow.job.Run();
            ENEMY_GetRecord(guards[size_t(next % n)])->nav.job.Run();
            for (Instance* g : guards) ENEMY_GetRecord(g)->membership.Run();
            ++next;
            AI_UpdateEnemyStats();
            AI_AdvanceClocks(g_gameTracker.timeMult);
        }
    }

    std::vector<uint8_t> memory;
    EnemyData* data;
    ObjectData object{};
    std::vector<Instance*> guards;
    int32_t next = 0;
    int32_t watchNext = 0;
};

void BM_AiFrame(benchmark::State& state) {
    // Operations of a thousandth of a frame: the counters read as
    // microseconds per frame. The music line is printed once.
    Guards guards(int32_t(state.range(0)));
    BENCH_RunPaired(
        state, kFrames * 1000.0, "scheduler", "plain", [&] { guards.HookFrames(); }, [&] { guards.PlainFrames(); });
}
BENCHMARK(BM_AiFrame)->Name("AiFrame/GuardsPerFrame")->Arg(1)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Guards with the kit's tree walking three stations each: the frame hooks
// with the instance loop's state-machine jobs against a plain loop that
// runs the same per-enemy work (trees, machines, the jobs above) without the
// scheduler.
class KitTree : public BTRecordSource {
public:
    KitTree() {
        for (const EnemyKitNode& node : ENEMYKIT_GuardTree()) records[node.id] = ENEMYKIT_NodeSection(node).data;
    }
    BTNodeRecordView Get(int32_t id) const override {
        auto it = records.find(id);
        if (it == records.end()) return BTNodeRecordView{nullptr, 0};
        return BTNodeRecordView{it->second.data(), uint32_t(it->second.size())};
    }
    std::map<int32_t, std::vector<uint8_t>> records;
};

struct TreeGuards : Guards {
    explicit TreeGuards(int32_t count) : Guards(0) {
        EnemyKitData kit = ENEMYKIT_GuardData();
        kit.stations = EnemyKitStations{kGuardStationAnimation, 1, {0, 1}};
        kit.records[0].subs[64] = ENEMYKIT_Bytes(TuningGuardAnims{0, kGuardWaitAnimation, 0});
        data = ENEMYKIT_Place(kit, &memory);
        object.dataBlock = reinterpret_cast<uint8_t*>(data);
        priorities.assign(62, 5);
        priorities[35] = 1;
        AI_ResetClocks();
        for (int32_t i = 0; i < count; ++i) {
            Instance* guard = INSTANCE_Alloc();
            INSTANCE_InitFromObject(guard, &object, 0, 0);
            guard->position = Vector(float(400 * i), 0.0f, 0.0f);
            ENEMY_Create(guard);
            EnemyRecord* r = ENEMY_GetRecord(guard);
            for (int32_t s = 0; s < 3; ++s)
                r->stations.Add(StationEntry{Vector(float(400 * i + 200 * (s - 1)), float(200 * (s % 2)), 0.0f),
                                             Vector(), 0, 0, -1, 0});
            r->stations.SetCurrent(0);
            r->tree.tables = BTPriorityTables{priorities.data(), 62, priorities.data(), 62};
            r->tree.Build(BehaviourTree::BuildContext{nullptr, kGuardTreeRoot}, source);
            guards.push_back(guard);
        }
    }

    void HookFrames() {
        for (int32_t f = 0; f < kFrames; ++f) {
            AI_BeginFrame();
            for (Instance* g : guards) ENEMY_FamilyProcess(g, &g_gameTracker);
            AI_RunPostInstanceQueue();
            AI_EndFrame();
        }
    }

    KitTree source;
    std::vector<int16_t> priorities;
};

void BM_AiTreeFrame(benchmark::State& state) {
    TreeGuards guards(int32_t(state.range(0)));
    BENCH_RunPaired(
        state, kFrames * 1000.0, "scheduler", "plain", [&] { guards.HookFrames(); }, [&] { guards.PlainFrames(true); });
}
BENCHMARK(BM_AiTreeFrame)
    ->Name("AiFrame/GuardsWithTrees")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One tick of each guard's tree, with its machine's update between ticks so
// that the leaves it requests are entered: nanoseconds per enemy.
void BM_TreeTick(benchmark::State& state) {
    TreeGuards guards(int32_t(state.range(0)));
    for (auto _ : state) {
        for (Instance* g : guards.guards) {
            EnemyRecord* r = ENEMY_GetRecord(g);
            r->tree.Run();
            r->stateMachine.UpdateJob();
        }
        AI_AdvanceClocks(1.0f);
        for (Instance* g : guards.guards) ENEMY_GetRecord(g)->stateMachine.AnimJob();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TreeTick)->Name("AiTree/TickPerGuard")->Arg(16)->Arg(64);

}  // namespace

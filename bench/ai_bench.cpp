// The AI's frame for 1, 16 and 64 guards: the three frame hooks running the
// 13 queues against a plain loop that calls the same jobs per enemy in the
// order the queues would, with the same budgets (one perception, six motion
// watches and one nav agent a frame). Microseconds per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/ai_frame.h"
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

    // The same jobs, called directly in queue order.
    void PlainFrames() {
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

}  // namespace

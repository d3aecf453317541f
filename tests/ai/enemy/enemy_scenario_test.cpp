// Three guards of the kit's data through the AI's frame hooks.
#include "ai/ai_frame.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/jobs/ai_scheduler.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tools/ai/enemy_kit.h"
#include "world/game_tracker.h"

namespace {

// Removes a guard while the queues run, as a level script or a death may.
struct RemoveGuardJob : AiJob {
    RemoveGuardJob() : AiJob(nullptr, 0.0f) {}
    void Run() override {
        if (victim) ENEMY_Destroy(victim);
        victim = nullptr;
    }
    Instance* victim = nullptr;
};

class EnemyScenarioTest : public testing::Test {
protected:
    EnemyScenarioTest() {
        INSTANCE_InitPool();
        AI_CreateScheduler();
        AI_CreateEnemyKindRegistry();
        AI_ResetClocks();
        data = ENEMYKIT_Place(ENEMYKIT_GuardData(), &memory);
        object.flags = kObjectCharacter;
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.objectId = kGuardObjectIds[0];
        object.dataBlock = reinterpret_cast<uint8_t*>(data);
        static char name[] = "guard_01";
        object.name = name;
        saved = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        for (int32_t i = 0; i < 3; ++i) {
            Instance* g = INSTANCE_Alloc();
            INSTANCE_InitFromObject(g, &object, 0, 0);
            ENEMY_Create(g);
            guards.push_back(g);
        }
    }
    ~EnemyScenarioTest() override {
        for (Instance* g : guards) ENEMY_Destroy(g);
        AI_DestroyEnemyKindRegistry();
        AI_DestroyScheduler();
        INSTANCE_InitPool();
        AI_ResetClocks();
        g_gameTracker.timeMult = saved;
    }
    void Frame() {
        AI_BeginFrame();
        AI_RunPostInstanceQueue();
        AI_EndFrame();
    }
    bool SlotsNameRecord(const void* record) {
        for (const AiJobQueue& q : g_aiScheduler->queues)
            for (int32_t i = 0; i < q.end; ++i) {
                const auto* p = reinterpret_cast<const uint8_t*>(q.slots[i]);
                const auto* r = static_cast<const uint8_t*>(record);
                if (p && p >= r && p < r + sizeof(EnemyRecord)) return true;
            }
        return false;
    }

    std::vector<uint8_t> memory;
    EnemyData* data = nullptr;
    ObjectData object{};
    std::vector<Instance*> guards;
    float saved = 0.0f;
};

TEST_F(EnemyScenarioTest, AGuardRemovedMidFrameLeavesNoJobBehind) {
    testing::internal::CaptureStderr();
    for (Instance* g : guards) ASSERT_NE(ENEMY_GetRecord(g), nullptr);
    EXPECT_EQ(ENEMY_GetRecord(guards[0])->health, 100.0f);
    // Perception (queue 1, budget 1) takes the guards in turn.
    Frame();
    Frame();

    RemoveGuardJob remover;
    remover.victim = guards[1];
    const void* middle = ENEMY_GetRecord(guards[1]);
    ASSERT_TRUE(AI_PushJob(nullptr, &remover, 1));
    // Queue 1's cursor reaches the remover after the guards' turns; the
    // guard goes while queue 1 runs, before the queues after it.
    for (int32_t f = 0; f < 4 && remover.victim; ++f) Frame();
    ASSERT_EQ(remover.victim, nullptr);
    EXPECT_EQ(guards[1]->classData, nullptr);
    Frame();
    EXPECT_FALSE(SlotsNameRecord(middle));
    for (int32_t q : {0, 1, 9, 10}) EXPECT_EQ(g_aiScheduler->queues[q].flags & kAiQueueDirty, 0u) << q;
    // The other two still run: two refresh and two memory jobs in queue 0.
    int32_t live = 0;
    for (int32_t i = 0; i < g_aiScheduler->queues[0].end; ++i) live += g_aiScheduler->queues[0].slots[i] != nullptr;
    EXPECT_EQ(live, 4);
    guards.erase(guards.begin() + 1);
    AI_RemoveJob(&remover);

    // Wounded, a guard takes the second record at the next refresh.
    ENEMY_GetRecord(guards[0])->health = 50.0f;
    Frame();
    EXPECT_EQ(ENEMY_GetRecord(guards[0])->chain.current, data->tuning[1].Get());
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Enemy guard_01: removed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Enemy guard_01: tuning 1\n"), std::string::npos) << out;
}

TEST_F(EnemyScenarioTest, TheClockAdvancesByTheFrameFactorAtTheEndOfEachFrame) {
    // Two frames of 1.5 ticks and one of 0.25: 3.25 ticks.
    for (float f : {1.5f, 1.5f, 0.25f}) {
        g_gameTracker.timeMult = f;
        Frame();
    }
    EXPECT_EQ(AI_Clock, (AiClock{1u << 18, 1003}));
    EXPECT_EQ(AI_SecondClock, AI_Clock);
    g_gameTracker.timeMult = 3.0f;
    EXPECT_FLOAT_EQ(AI_FrameSeconds(), 0.1f);
}

}  // namespace

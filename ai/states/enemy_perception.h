#pragma once
#include <cstdint>

#include "ai/jobs/ai_scheduler.h"
#include "world/instance/instance.h"

// The enemy's perception at its least: its job in queue 1 and its memory
// job in queue 0 run and find nothing; it tracks no target.
constexpr int32_t kPerceptionSlots = 12;

struct PerceptionSlot {
    uint32_t flags;  // 0x1 seen now, 0x40 alerted
    InstanceRef instance;
};

class EnemyPerception;

struct PerceptionJob : AiJob {
    explicit PerceptionJob(Instance* owner) : AiJob(owner, 1.0f) {}
    void Run() override {}
};

struct PerceptionMemoryJob : AiJob {
    explicit PerceptionMemoryJob(Instance* owner) : AiJob(owner, 0.0f) {}
    void Run() override {}
};

class EnemyPerception {
public:
    explicit EnemyPerception(Instance* owner);
    // The slot that tracks the instance, or null.
    PerceptionSlot* FindSlot(Instance* instance);
    // Empties every slot and removes their jobs.
    void ClearTargets();
    // The first slot whose instance lives and, unless unseen ones count, is
    // seen now; null when none. Ages are not kept yet.
    PerceptionSlot* GetBestTarget(int32_t maxAge, bool includeUnseen);

    PerceptionJob job;
    PerceptionSlot slots[kPerceptionSlots];
};

#pragma once
#include <cstdint>

#include "ai/jobs/ai_scheduler.h"
#include "core/math/vector.h"
#include "world/instance/instance.h"

// The enemy's follow and ground module at its least: its job runs in queue 9
// and does nothing; it follows no parent.
constexpr uint32_t kFollowNoGroundProbe = 0x10;
constexpr uint32_t kFollowType8 = 0x20;
constexpr uint32_t kFollowsParent = 0x40;

struct FollowJob : AiJob {
    explicit FollowJob(Instance* owner) : AiJob(owner, 1.0f) {}
    void Run() override {}
};

class EnemyFollowModule {
public:
    explicit EnemyFollowModule(Instance* owner);
    // Follows the parent at the offset turned into the parent's frame.
    void AttachTo(Instance* parent, const Vector& offset, const Vector& parentRotation);
    Instance* GetValidParent() const { return nullptr; }

    FollowJob job;
    uint32_t flags;  // 0x1 | 0x10 | 0x20 at creation
    InstanceRef parent;
    Vector offset;
};

#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"

// A knock-back or fall: take-off, ballistic flight, the landing that rights
// the body and the get-up. The body is driven by these states (record flag
// 0x800000), not by ground following, while they run.

class EnemyStateAirborne : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
    int32_t RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                            const StateParams* params) override;
};

class EnemyStateLaunch : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStateLand : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStateGetUp : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// The damage of a landing at that vertical speed: the height it fell, v^2 / 6
// under gravity 3, above the safe height, times the factor / 640.
float ENEMY_FallDamage(float verticalSpeed, float safeHeight, float factor);
// Ticks of ground contact after which a landing on flagged ground gets up
// all the same.
constexpr int32_t kLandFlaggedGroundTicks = 300;

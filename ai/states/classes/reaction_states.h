#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"

// How an enemy shows a hit: the full-body reaction with its push, and the
// upper-body flinch the walking states ask for on channel 1.

class EnemyStateHitReaction : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    bool HandleQuery(uint64_t* answer, Instance* instance, int32_t channel, uint32_t query) override;
    int32_t RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                            const StateParams* params) override;
};

class EnemyStateOverlay : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
    bool AcceptsSecondary(Instance* instance, int32_t channel) override;
};

// A step along a heading over the step record's distance, which the tree
// uses to move aside; a push against the step's side stops it.
class EnemyStateStep : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

// The hit direction in the enemy's frame (it faces its -y axis): how far it
// points ahead and to the positive side.
void ENEMY_HitFrame(const Instance* instance, const Vector& direction, float* forward, float* side);

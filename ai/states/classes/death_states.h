#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"

// How an enemy dies and leaves the world: the directional death, the
// immediate ragdoll, the death while held, the corpse and the scripted
// removal. A dying enemy goes on only to the corpse (and, before it is
// limp, into the air); the corpse and the removal are never left.

class EnemyStateDieDirectional : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PreUpdate(Instance* instance, int32_t channel) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
    int32_t RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                            const StateParams* params) override;
};

class EnemyStateDieRagdoll : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStateDieHeld : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PreUpdate(Instance* instance, int32_t channel) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStateDead : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
};

class EnemyStateRemoved : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
};

// The sector (1 front, 2 back, 3 and 4 the sides) of the turn t from the
// heading to the hit's heading, in (-pi, pi].
int32_t ENEMY_DeathSector(float t);


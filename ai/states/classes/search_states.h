#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"

// The states of an enemy that is not fighting but looks busy: wandering by
// random heading changes, searching around, pausing, reacting toward a side
// and gesturing toward another instance. Their records come from the
// behaviour tree's node data.

class EnemyStateWander : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
};

class EnemyStateSearch : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PreUpdate(Instance* instance, int32_t channel) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
};

class EnemyStateSearchPause : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

class EnemyStateSearchAlert : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

class EnemyStateSignal : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

// The bytes of the wander record (the +152 node data) the wander reads.
constexpr uint32_t kWanderRecordSize = 36;

// The rows they hand over to.
constexpr int32_t kStateRowWander = 26;
constexpr int32_t kStateRowWanderTurn = 27;
constexpr int32_t kStateRowSearch = 34;
constexpr int32_t kStateRowSearchTurn = 35;

#pragma once
#include <cstdint>

#include "ai/states/state_registry.h"

// The one behaviour of the reaction and death rows whose own states come
// later: a reaction finishes at its first update, so the tree chooses
// again; a death keeps the enemy dying and gives way only to the removal.
class GenericState : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    int32_t RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                            const StateParams* params) override;
    bool Dying() const;
};

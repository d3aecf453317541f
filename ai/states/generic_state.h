#pragma once
#include <cstdint>

#include "ai/states/state_registry.h"

// The one behaviour of the reaction rows whose own states come later: a
// reaction finishes at its first update, so the tree chooses again.
class GenericState : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
};

/*
 * Declares the enemy states that involve a second instance, as sets of overrides called with the
 * instance and the channel they run on. No class here adds a data member, so progress that belongs
 * to one enemy has to be reached through those two arguments and not stored in the state object.
 * The carry's turn builds on the turn-in-place state, while the others derive straight from
 * EnemyState. Where Leave is not overridden, the base class's version runs on the way out.
 */
#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"
#include "ai/states/classes/idle_states.h"

// States in which an enemy deals with one other instance: it picks up an
// object and throws it, lines up with a partner's move, watches an arc,
// waits for a partner's offer, and leads or follows a two-instance action.

class EnemyStatePickUp : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// The carry's turn-in-place: its end hands the carry on to the throw (once
// the object is being picked up or carried) or back to the pick-up.
class EnemyStateCarryTurn : public EnemyStateTurnInPlace {
public:
    // PostUpdate is not overridden, so the per-update work of this turn comes from
    // EnemyStateTurnInPlace.
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;

protected:
    // Overrides the base turn's ending, so base code that calls EndTurn reaches this version
    // through virtual dispatch. If the base signature changes, the override keyword makes this
    // line fail to compile instead of silently becoming a new method.
    void EndTurn(Instance* instance, int32_t channel) override;
};

class EnemyStateThrow : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// Has no Leave of its own, so whatever Enter changes outside the channel is not undone by this
// class when the state is left.
class EnemyStateAlignToPartner : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

class EnemyStateWatch : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

class EnemyStateAwaitPartner : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

// Leave is overridden here and in the reaction, so the two sides have separate exit code and a
// change to one does not reach the other.
class EnemyStatePairedAction : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStatePairedReaction : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

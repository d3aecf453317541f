/*
 * Declares state handlers that plug into the EnemyState interface through overridden virtual hooks
 * for entry, post-update, messages and exit. None of the classes adds a data member, and each hook
 * is handed the instance and channel it works on, so whatever must last between calls is kept
 * outside these declarations. Where a class leaves out a hook, the inherited EnemyState version
 * runs. Before adding a field here, check whether one state object serves several instances,
 * because they would then share it.
 */
#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"

// States of the special creatures: the charging creature of object type 9
// (its wait and its charge), the large creature of type 11 with its rest,
// damage stages, lift and phased combat, and the type-12 creature's action.
// Their flow lives in the type variant; only the charge keeps a block.

class EnemyStateType9Wait : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    // The payload is untyped, so the id has to settle what data points to before it is cast.
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// Unlike the wait state, this one has no Leave of its own, so anything Enter sets up that needs
// undoing depends on the inherited Leave or on another hook.
class EnemyStateType9Action : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

// Works only on entry and on messages; per-update and exit behaviour is inherited.
class EnemyStateType11A : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

class EnemyStateType11Spawn : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    // The next state and the params are const here, so this hook can read them but not change them
    // through these pointers.
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStateType11Anim : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStateType11Combat : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// With neither PostUpdate nor Leave overridden, new timed logic or exit cleanup would need that
// override declared here first.
class EnemyStateType12Action : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

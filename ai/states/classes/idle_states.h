#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"

// The quiet states: dormant, idling, idle variants, busy and standing, and
// the one turn-in-place class the moving families share.

class EnemyStateDormant : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    bool HandleQuery(uint64_t* answer, Instance* instance, int32_t channel, uint32_t query) override;
};

class EnemyStateIdle : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
};

class EnemyStateIdleVariant : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

class EnemyStateBusy : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    int32_t HoldPriority(Instance* instance, int32_t channel) override;
};

// Waits for the request's ticks, or until its animation ends (-1), or,
// without a request, finishes at its first update.
class EnemyStateWait : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

// The wait a type callback asks for: the tactical hold runs meanwhile and
// the body may wear the hold's override.
class EnemyStateTimedHold : public EnemyStateWait {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// A scripted animation, possibly of another object's list; it holds while
// timed, playing, under scripted control or in a cinematic.
class EnemyStatePlayAnim : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
    int32_t HoldPriority(Instance* instance, int32_t channel) override;
};

class EnemyStateStand : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
};

// Walks off on a heading within 45 degrees of its own until it is 600 to
// 1000 units past where it left its home unit, pushing aside what it bumps.
class EnemyStateTurnRandom : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// Turn-in-place toward the request's point with the move data's turn set;
// at the animation's end the family's main state follows (none for the
// plain turn, which also leaves the turning to the animation alone).
class EnemyStateTurnInPlace : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;

protected:
    // The turn is done: the family's main state follows.
    virtual void EndTurn(Instance* instance, int32_t channel);
};

// The turn family's members that need nothing beyond the shared turn: each
// row hands over to its own main state (STATE_TurnMainRow).
class EnemyStateWanderTurn : public EnemyStateTurnInPlace {};
class EnemyStateSearchTurn : public EnemyStateTurnInPlace {};
class EnemyStateStandTurn : public EnemyStateTurnInPlace {};
class EnemyStateTurn : public EnemyStateTurnInPlace {};

// The main state a turn row hands over to; -1 for none.
int32_t STATE_TurnMainRow(int32_t turnRow);
// The point the channel's turn-in-place turns to, in its block; members
// that turn toward a moving target set it before each update. Null without
// a record.
Vector* STATE_TurnPoint(Instance* instance, int32_t channel);
// How many ticks a turn animation's entry runs (0 for none).
float STATE_TurnAnimTicks(Instance* instance, int32_t entry);

#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"
#include "ai/states/classes/idle_states.h"

// The aiming-line states keep an enemy on the firing line its tactical
// module chose, facing along it and aiming at its best target: it
// side-steps along the line, holds a spot, turns in place and plays its
// tracking loop. The use-object state takes or leaves an object position
// (a mounted weapon, a post) and may hand over to an attack from there.

// Side-steps along the line to a random point or to the line's end.
class EnemyStateAim : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// Holds its spot for a tuned time, then turns to, tracks or follows up on
// its target.
class EnemyStateAimHold : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// The shared turn-in-place, toward the best target while there is one, the
// aim following it.
class EnemyStateAimTurn : public EnemyStateTurnInPlace {
public:
    void PostUpdate(Instance* instance, int32_t channel) override;
};

// Plays the line's tracking loop a tuned number of times while aiming.
class EnemyStateAimTrack : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

// Gets on or off an object position, setting the record's mounted byte,
// then starts the request's follow-up attack.
class EnemyStateUseObject : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// The lateral coordinate of a point on the line: (point - origin) .
// (-direction.y, direction.x).
struct FiringLine;
float AI_LineLateral(const FiringLine& line, const Vector& point);

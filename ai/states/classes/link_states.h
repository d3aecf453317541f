#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"

// Crossing a navigation link: a take-off, a ballistic flight and a landing
// for each of the three link kinds (leap, rising traversal, ballistic
// traversal). They work on the move block of the walk that reached the link,
// whose move data holds the animations, and hand back to the walk.

// Take-off: rows 40, 59 and 62.
class EnemyStateLinkPrepare : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// Flight: rows 41 (the leap), 60 and 63 (the traversals).
class EnemyStateLinkFlight : public OverridingState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// Landing: rows 42, 61 and 64.
class EnemyStateLinkLand : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

// The rows' own classes; each row's kind of link comes from its number.
class EnemyStateLeapPrepare : public EnemyStateLinkPrepare {};
class EnemyStateLeap : public EnemyStateLinkFlight {};
class EnemyStateLeapLand : public EnemyStateLinkLand {};
class EnemyStateTraverseAPrepare : public EnemyStateLinkPrepare {};
class EnemyStateTraverseA : public EnemyStateLinkFlight {};
class EnemyStateTraverseALand : public EnemyStateLinkLand {};
class EnemyStateTraverseBPrepare : public EnemyStateLinkPrepare {};
class EnemyStateTraverseB : public EnemyStateLinkFlight {};
class EnemyStateTraverseBLand : public EnemyStateLinkLand {};

constexpr int32_t kStateRowLeapPrepare = 40;
constexpr int32_t kStateRowTraverseAPrepare = 59;
constexpr int32_t kStateRowTraverseBPrepare = 62;
constexpr int32_t kStateRowMoveToTarget = 29;

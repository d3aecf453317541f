#pragma once
#include <cstdint>

#include "ai/states/classes/common_states.h"
#include "ai/states/classes/idle_states.h"
#include "core/memory/ptr32.h"

struct MoveData;

// How an enemy goes somewhere: a move order becomes a path query, then the
// dispatcher runs the path step every update and hands over to the walk
// that fits the result (facing along the path, or looking at a target with
// a gait), to a side step when pushed, and to the link states at a link.

constexpr int32_t kStateRowChooseMove = 28;
constexpr int32_t kStateRowMoveTurn = 30;
constexpr int32_t kStateRowMoveAside = 43;
constexpr int32_t kStateRowDirectionalMove = 25;
constexpr int32_t kStateRowMoveFree = 33;

// The directional move's block flags: the tuned time ran out (the tree's
// node ends on it), and the enemy stepped off the navigation mesh.
constexpr uint32_t kDirectionalDone = 0x1;
constexpr uint32_t kDirectionalOffMesh = 0x2;

// Move-block flags.
constexpr uint32_t kMovePushedAgain = 0x1;   // a side step: the first update, or pushed again
constexpr uint32_t kMoveReturnToPoint = 0x2; // a side step returns to the plain walk
constexpr uint32_t kMoveNoFlinch = 0x4;
constexpr uint32_t kMoveFlag3 = 0x8;
constexpr uint32_t kMoveMayLook = 0x10;      // the look distance is not -2
constexpr uint32_t kMoveHasLookDistance = 0x20;  // the look distance is not -1
constexpr uint32_t kMoveAlwaysLook = 0x40;   // the whole path is shorter than the look distance
constexpr uint32_t kMoveLookByClock = 0x80;

struct MoveChoiceRequest;
// The move order in the walk's terms.
void ENEMY_CopyMoveChoiceRequest(PathMoveRequest* block, const MoveChoiceRequest* request);
// The path move request's fields into the move block, with the flags it
// implies.
void ENEMY_LoadMoveRequest(stateblock::Move* block, const PathMoveRequest* request);

class EnemyStateChooseMove : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStateMoveToTarget : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
};

class EnemyStateMoveToPoint : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

class EnemyStateMoveAlongPath : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PreUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

class EnemyStateMoveAside : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PreUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
    void Leave(Instance* instance, int32_t channel, const EnemyState* next, const StateParams* params) override;
};

// The walk's turn-in-place: it keeps following the path while it turns and
// keeps its point on the player while she stays near it.
class EnemyStateMoveTurn : public EnemyStateTurnInPlace {
public:
    void PostUpdate(Instance* instance, int32_t channel) override;
};

// Moves forward, backward or sideways for the line record's time while it
// keeps facing the best target; off the mesh it steps the other way.
class EnemyStateDirectionalMove : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

// Free 3D movement of flying and swimming enemies: a velocity steered
// toward the goal, swimmers kept between two depths under the surface.
class EnemyStateMoveFree : public EnemyState {
public:
    void Enter(Instance* instance, int32_t channel, const EnemyState* previous, const StateParams* params) override;
    void PostUpdate(Instance* instance, int32_t channel) override;
    bool HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) override;
};

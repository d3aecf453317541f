#pragma once
#include <cstdint>

#include "ai/states/state_params.h"

struct Instance;

constexpr int32_t kStateRowCount = 74;

// Rows the machine itself and its neighbours name.
constexpr int32_t kStateRowIdle = 2;
constexpr int32_t kStateRowWait = 4;
constexpr int32_t kStateRowPlayAnim = 5;
constexpr int32_t kStateRowDieDirectional = 13;
constexpr int32_t kStateRowDieRagdoll = 14;
constexpr int32_t kStateRowDead = 15;
// The attack rows and the object position an attack may end at.
constexpr int32_t kStateRowAttackAim = 16;
constexpr int32_t kStateRowAttackTurn = 17;
constexpr int32_t kStateRowAttackMelee = 18;
constexpr int32_t kStateRowAttackGrab = 19;
constexpr int32_t kStateRowAttackFire = 20;
constexpr int32_t kStateRowAttackReady = 21;
constexpr int32_t kStateRowAttackRecover = 22;
constexpr int32_t kStateRowUseObject = 49;
constexpr int32_t kStateRowOverlay = 23;
constexpr int32_t kStateRowMoveAlongPath = 31;
constexpr int32_t kStateRowMoveToPoint = 32;
constexpr int32_t kStateRowSignal = 39;
constexpr int32_t kStateRowPickUp = 50;
constexpr int32_t kStateRowDieHeld = 56;
constexpr int32_t kStateRowStandTurn = 57;
constexpr int32_t kStateRowRemoved = 58;
constexpr int32_t kStateRowTimedHold = 73;

// One row of the registry is its state object: the operations every
// enemy shares, with the row's priority and the kinds of its two blocks.
// All per-enemy data lives in the machine's blocks and the enemy record.
class EnemyState {
public:
    virtual ~EnemyState() = default;
    virtual void Enter(Instance* instance, int32_t channel, const EnemyState* previous,
                       const StateParams* params) = 0;
    virtual void PreUpdate(Instance*, int32_t /*channel*/) {}
    virtual void PostUpdate(Instance*, int32_t /*channel*/) {}
    virtual bool HandleMessage(Instance*, int32_t /*channel*/, uint32_t /*id*/, const void* /*data*/) {
        return false;
    }
    virtual bool HandleQuery(uint64_t* /*answer*/, Instance*, int32_t /*channel*/, uint32_t /*query*/) {
        return false;
    }
    virtual void Leave(Instance*, int32_t /*channel*/, const EnemyState* /*next*/, const StateParams* /*params*/) {}
    // The priority a request gets while this state is current; negative
    // refuses it.
    virtual int32_t RequestPriority(Instance*, int32_t /*channel*/, const EnemyState* requested,
                                    const StateParams* /*params*/) {
        return requested ? requested->priority : 0;
    }
    // What a request must reach to replace this state.
    virtual int32_t HoldPriority(Instance*, int32_t /*channel*/) { return priority; }
    virtual bool AcceptsSecondary(Instance*, int32_t /*channel*/) { return false; }

    int32_t row = -1;
    int32_t priority = 0;
    int32_t currentKind = 0;
    int32_t requestKind = 0;
    const char* name = "";  // the class name without its EnemyState prefix
};

// The 74 rows, built once at start-up and never changed.
struct StateRegistry {
    StateRegistry();
    EnemyState* rows[kStateRowCount];
};
extern StateRegistry g_stateRegistry;

// The row's state, null for a number that names no row. Inline: a switch
// asks for rows six times.
inline EnemyState* STATE_GetRow(int32_t row) {
    return uint32_t(row) < uint32_t(kStateRowCount) ? g_stateRegistry.rows[row] : nullptr;
}
// Puts another state object in a row, keeping the row's priority and
// kinds; returns the one it held (null for a bad row or state).
EnemyState* STATE_ReplaceRow(int32_t row, EnemyState* state);
// The guard for row numbers that come from data or tree nodes: false, with
// a message naming the caller, for a number outside the registry.
bool STATE_CheckRow(int32_t row, const char* who);

// A row's priority (1 to 8) and request kind; priority -1 for a number that
// names no row.
struct EnemyStateRow {
    int32_t priority;
    int32_t requestKind;
};
EnemyStateRow ENEMY_GetStateRow(int32_t row);

// A state that has done its work: its channel's next request of any
// priority replaces it, and the tree (channel 0) chooses again.
void STATE_Finish(Instance* instance, int32_t channel, bool reselect);

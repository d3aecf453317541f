#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "ai/states/enemy_state_machine.h"
#include "ai/states/state_params.h"
#include "ai/states/state_registry.h"

struct EnemyRecord;
struct Instance;

// What the state classes share: the rows they name, the messages they
// answer, the priority overrides and the idioms of finishing and playing.

constexpr int32_t kStateRowTurnRandom = 0;
constexpr int32_t kStateRowDormant = 1;
constexpr int32_t kStateRowIdleVariant = 3;
constexpr int32_t kStateRowAirborne = 6;
constexpr int32_t kStateRowLaunch = 7;
constexpr int32_t kStateRowLand = 8;
constexpr int32_t kStateRowGetUp = 9;
constexpr int32_t kStateRowHitReaction = 10;
constexpr int32_t kStateRowBusy = 24;
constexpr int32_t kStateRowSearchAlert = 37;
constexpr int32_t kStateRowLeap = 41;
constexpr int32_t kStateRowLeapLand = 42;
constexpr int32_t kStateRowStand = 44;
constexpr int32_t kStateRowTraverseA = 60;
constexpr int32_t kStateRowTraverseALand = 61;
constexpr int32_t kStateRowTraverseB = 63;
constexpr int32_t kStateRowTraverseBLand = 64;

// Record flags of the states.
constexpr uint32_t kEnemyScriptedHold = 0x1;
constexpr uint32_t kEnemyBodyDriven = 0x800000;
constexpr uint32_t kEnemyDyingAnimA = 0x1000000;
constexpr uint32_t kEnemyDyingAnimB = 0x4000000;
constexpr uint32_t kEnemyDeactivateAtDeath = 0x40000;
constexpr uint32_t kEnemyRemovalArmed = 0x8000000;

// The priority overrides: while `current` runs, a request for `requested`
// gets `priority` (-1 refuses it). kAnyRow stands for every row its row
// names no entry for.
constexpr int32_t kAnyRow = -1;
struct PriorityOverride {
    int32_t current;
    int32_t requested;
    int32_t priority;
};
extern const PriorityOverride kPriorityOverrides[];
extern const int32_t kPriorityOverrideCount;
// The table's priority for the pair; false when the current row overrides
// nothing.
bool STATE_OverridePriority(int32_t current, int32_t requested, int32_t* priority);

// A state whose requests the table weighs.
class OverridingState : public EnemyState {
public:
    int32_t RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                            const StateParams* params) override;
};

EnemyStateMachine* STATE_MachineOf(Instance* instance);
// Finish quietly: the channel's next request of any priority replaces it.
void STATE_FinishQuietly(Instance* instance, int32_t channel);
// Finish and clear: the channel empties unless another request comes.
void STATE_FinishAndClear(Instance* instance, int32_t channel);
// Plays a body (section 0) or upper-body (section 1) animation; 0 plays
// nothing.
void STATE_PlayBody(Instance* instance, int32_t entry, bool restart);
void STATE_PlayUpper(Instance* instance, int32_t entry, bool restart);
// now + n whole ticks.
AiClock STATE_After(int32_t ticks);
// The shared generator's next draw (rand15).
int32_t STATE_Rand15();

// The channel's working data viewed as the state's own struct, which must
// fit the kind's bytes.
template <class View, class Kind>
View* STATE_Block(Instance* instance, int32_t channel) {
    static_assert(sizeof(View) <= sizeof(Kind) && alignof(View) <= 16);
    return static_cast<View*>(ENEMY_GetStateBlock(instance, channel));
}
// The request's record when it is of the row's kind.
template <class Request>
const Request* STATE_Request(const StateParams* params, int32_t kind) {
    return params && params->data && params->kind == kind ? static_cast<const Request*>(params->data) : nullptr;
}

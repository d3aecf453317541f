#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"

struct EnemyRecord;
struct Instance;

// The enemy's two-channel state machine as the behaviour tree needs it: the
// rows' priorities arbitrate requests, a pending channel-0 state is entered
// at the next update and the tree hears of both. Only a few rows do
// anything yet (they stand, wait, play, turn or finish at once); every other
// row is entered and held like a plain stand.
constexpr uint32_t kChannelAcceptAny = 0x1;
constexpr uint32_t kStateBlockBytes = 160;

struct EnemyStateChannel {
    uint32_t flags;  // kChannelAcceptAny: the next request skips the hold priority
    int32_t current;  // state row, -1 none
    int32_t pending;  // -1 with a priority of 0 or more: empty the channel
    int32_t pendingPriority;  // -1 none
    bool pendingHasParams;
    bool currentHasParams;
    AiClock entered;
    // The request of the pending row and that of the current one, copied
    // by the row's request kind.
    alignas(16) uint8_t pendingBlock[kStateBlockBytes];
    alignas(16) uint8_t currentBlock[kStateBlockBytes];
    // Ticks the current state has run.
    float elapsed;
};

struct EnemyStateRequest {
    void* parameters;
    int32_t kind;
};

// A row's priority (1 to 8) and the request kind its parameters are copied
// as; priority -1 for a row the registry does not hold.
struct EnemyStateRow {
    int32_t priority;
    int32_t requestKind;
};
EnemyStateRow ENEMY_GetStateRow(int32_t row);

// Turning of the stand-in turn row, degrees per tick.
constexpr float kStandTurnRate = 6.0f;

class EnemyStateMachine {
public:
    EnemyStateMachine(EnemyRecord* record, Instance* owner);

    // Enters the pending states: channel 0 first, telling the tree.
    void UpdateJob();
    // The animation controller's update between the states' pre- and
    // post-updates, with the tree's hold set around the state code.
    void AnimJob();
    bool RequestPrimary(Instance* instance, int32_t row, const EnemyStateRequest* request);
    bool Request(int32_t channel, int32_t row, const EnemyStateRequest* request);
    // Asks that the channel become empty.
    bool Reevaluate(int32_t channel);
    bool DispatchMessage(Instance* enemy, const void* message);
    bool Query(uint32_t query, uint32_t data, uint64_t* answer);
    // Seconds since the machine last updated the enemy.
    float GetDeltaTime() const;
    void ResetClock();
    // The current state's copy of its request, null without one.
    const void* CurrentParams(int32_t channel) const;

    EnemyStateChannel channels[2];
    AiClock lastUpdate;
    float deltaTime;
    EnemyRecord* record;
    Instance* owner;

private:
    // A state that has done its work lets any request replace it and has
    // the tree choose again.
    void Finish(int32_t channel);
    void RunState(int32_t channel, float ticks);
    void Switch(int32_t channel);
};

// True while the first channel holds a dying or dead row.
bool ENEMY_IsDyingOrDead(Instance* instance);
// The channel's current request block (aligned), null for a bad channel.
void* ENEMY_GetStateBlock(Instance* instance, int32_t channel);

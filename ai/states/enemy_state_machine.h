#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"
#include "ai/states/state_params.h"
#include "ai/states/state_registry.h"

struct EnemyRecord;
struct Instance;

// The enemy's two-channel state machine. Channel 0 carries the main
// activity, channel 1 at most one overlay beside it. Requests only become
// pending; the update job applies them once per frame and the animation job
// runs the states around the enemy's animation update.

// A channel's force flag: the next request skips the current state's hold
// priority. Cleared whenever the channel switches.
constexpr uint32_t kChannelAcceptAny = 0x1;
// The record flag the enemy's message handler sets when it requests a
// state; the update job clears it.
constexpr uint32_t kEnemyStateRequested = 0x100;

struct EnemyStateChannel {
    uint32_t flags;
    int32_t current;          // row, -1 empty
    int32_t pending;          // row; -1 with a priority of 0 or more: empty the channel
    int32_t pendingPriority;  // -1 nothing pending
    AiClock entered;          // the channel's last switch
    StateParamBlock currentBlock;  // the current row's working data
    StateParamBlock pendingBlock;  // the pending request's parameters
};

class EnemyStateMachine {
public:
    EnemyStateMachine(EnemyRecord* record, Instance* owner);

    bool Request(int32_t channel, int32_t row, const StateParams* params);
    // Channel 0; an accepted request also asks channel 1 to empty.
    bool RequestPrimary(Instance* instance, int32_t row, const StateParams* params);
    // Asks that the channel become empty.
    bool Reevaluate(int32_t channel);

    // Applies the pending requests, channel 0 first.
    void UpdateJob();
    // The states' pre-updates, the animation controller, their post-updates,
    // with the tree's callback mark set around them.
    void AnimJob();
    bool DispatchMessage(Instance* instance, const uint32_t message[2]);
    bool DispatchQuery(uint64_t* answer, Instance* instance, uint32_t query);
    void Relocate(const Vector& offset);
    // Ticks since the last animation job.
    float GetDeltaTime() const;
    void ResetClock();

    EnemyStateChannel channels[2];
    uint32_t pendingMask;  // bit c: channel c's pending block holds parameters
    AiClock lastUpdate;
    EnemyRecord* record;
    Instance* owner;

private:
    void SetState(int32_t channel, int32_t row);
    void ReleasePending(int32_t row, int32_t channel);
    StateParams GetPendingParams(int32_t channel);
    bool Arbitrate(int32_t channel, int32_t row, const StateParams* params);
    void SetMark(bool on);
    void NoteSwitch(int32_t channel, int32_t from, int32_t to) const;
};

// Whether switches are printed ("Enemy NAME state: A -> B (Class)"); on
// unless a benchmark that switches hundreds a frame turns it off.
extern bool g_enemyStateNotes;

// True while channel 0 runs a dying, dead or removed row.
bool ENEMY_IsDyingOrDead(Instance* instance);
// True while channel 0 runs a row that moves the enemy along (the move
// selector and walks, 28 to 33, 40 to 44, 59 to 64).
bool ENEMY_IsMoving(Instance* instance);
// True while channel 0 runs one of the walks that carry the enemy into what
// it meets: rows 30, 31, 32, 43 and 66.
bool ENEMY_IsInMoveState(Instance* instance);
// The channel's current block (its aligned data), null for a bad channel.
void* ENEMY_GetStateBlock(Instance* instance, int32_t channel);

// Request helpers: the primary or channel form with a parameter pair of the
// named kind.
bool ENEMY_RequestStateOnChannelKind3(Instance* instance, int32_t channel, int32_t row, const void* record);
bool ENEMY_RequestStateKind5(Instance* instance, int32_t row, const void* record);
bool ENEMY_RequestStateKind7(Instance* instance, int32_t row, const void* record);
bool ENEMY_RequestStateOnChannelKind7(Instance* instance, int32_t channel, int32_t row, const void* record);
bool ENEMY_RequestStateOnChannelKind9(Instance* instance, int32_t channel, int32_t row, const void* record);
bool ENEMY_RequestStateOnChannelKind12(Instance* instance, int32_t channel, int32_t row, const void* record);
bool ENEMY_RequestStateOnChannelKind19(Instance* instance, int32_t channel, int32_t row, const void* record);
bool ENEMY_RequestStateKind20(Instance* instance, int32_t row, const void* record);
bool ENEMY_RequestStateOnChannelKind21(Instance* instance, int32_t channel, int32_t row, const void* record);
bool ENEMY_RequestStateOnChannelKind24(Instance* instance, int32_t channel, int32_t row, const void* record);
bool ENEMY_RequestStateKind25(Instance* instance, int32_t row, const void* record);
bool ENEMY_RequestStateOnChannelKind25(Instance* instance, int32_t channel, int32_t row, const void* record);
bool ENEMY_RequestStateKind28(Instance* instance, int32_t row, const void* record);

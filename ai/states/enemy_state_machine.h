#pragma once
#include <cstdint>

#include "ai/jobs/ai_clock.h"

struct EnemyRecord;
struct Instance;

// The enemy's two-channel state machine, at its least: it keeps its clock
// and runs the animation controller each frame; no state is entered yet and
// every request is refused, so the current rows stay -1.
struct EnemyStateChannel {
    uint32_t flags;  // 0x1 accepts a request of any priority
    int32_t current;  // state row, -1 none
    int32_t pending;
    int32_t pendingPriority;  // -1 none
};

struct EnemyStateRequest {
    void* parameters;
    int32_t kind;
};

class EnemyStateMachine {
public:
    EnemyStateMachine(EnemyRecord* record, Instance* owner);

    void UpdateJob();
    // The animation controller's update between the states' pre- and
    // post-updates.
    void AnimJob();
    bool RequestPrimary(Instance* instance, int32_t row, const EnemyStateRequest* request);
    bool Request(int32_t channel, int32_t row, const EnemyStateRequest* request);
    bool DispatchMessage(Instance* enemy, const void* message);
    bool Query(uint32_t query, uint32_t data, uint64_t* answer);
    // Seconds since the machine last updated the enemy.
    float GetDeltaTime() const;
    void ResetClock();

    EnemyStateChannel channels[2];
    AiClock lastUpdate;
    float deltaTime;
    EnemyRecord* record;
    Instance* owner;
};

// True while the first channel holds a dying or dead row.
bool ENEMY_IsDyingOrDead(Instance* instance);

#include "ai/states/enemy_state_machine.h"

#include "ai/enemy/enemy_record.h"

EnemyStateMachine::EnemyStateMachine(EnemyRecord* record, Instance* owner)
    : channels{{0, -1, -1, -1}, {0, -1, -1, -1}}, lastUpdate(AI_Clock), deltaTime(0.0f), record(record), owner(owner) {}

void EnemyStateMachine::UpdateJob() {
    deltaTime = AI_Clock.ElapsedSeconds(lastUpdate);
    lastUpdate = AI_Clock;
}

void EnemyStateMachine::AnimJob() {
    record->anim.Update(owner);
}

// Nothing arbitrates requests until the states exist.
bool EnemyStateMachine::RequestPrimary(Instance*, int32_t, const EnemyStateRequest*) {
    return false;
}

bool EnemyStateMachine::Request(int32_t, int32_t, const EnemyStateRequest*) {
    return false;
}

bool EnemyStateMachine::DispatchMessage(Instance*, const void*) {
    return false;
}

bool EnemyStateMachine::Query(uint32_t, uint32_t, uint64_t*) {
    return false;
}

float EnemyStateMachine::GetDeltaTime() const {
    return deltaTime;
}

void EnemyStateMachine::ResetClock() {
    lastUpdate = AI_Clock;
}

bool ENEMY_IsDyingOrDead(Instance* instance) {
    const EnemyRecord* record = ENEMY_GetRecord(instance);
    if (!record) return false;
    switch (record->stateMachine.channels[0].current) {
        case 13: case 14: case 15: case 56: case 58: return true;
        default: return false;
    }
}

#include "ai/states/generic_state.h"

#include "ai/enemy/enemy_record.h"

void GenericState::Enter(Instance*, int32_t, const EnemyState*, const StateParams*) {}

bool GenericState::Dying() const {
    return row == kStateRowDieDirectional || row == kStateRowDieHeld || row == kStateRowRemoved;
}

void GenericState::PostUpdate(Instance* instance, int32_t channel) {
    if (Dying()) return;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && !(r->stateMachine.channels[channel].flags & kChannelAcceptAny)) STATE_Finish(instance, channel, true);
}

int32_t GenericState::RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                                      const StateParams* params) {
    if (Dying()) return requested && requested->row == kStateRowRemoved && row != kStateRowRemoved ? requested->priority : -1;
    return EnemyState::RequestPriority(instance, channel, requested, params);
}

/*
 * Finishes the channel's state from the update after entry, except when kChannelAcceptAny is set
 * or no record exists.
 */
#include "ai/states/generic_state.h"

#include "ai/enemy/enemy_record.h"

void GenericState::Enter(Instance*, int32_t, const EnemyState*, const StateParams*) {}

void GenericState::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (r && !(r->stateMachine.channels[channel].flags & kChannelAcceptAny)) STATE_Finish(instance, channel, true);
}

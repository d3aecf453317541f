#include "player/states/player_state.h"

#include "player/player_machine.h"
#include "player/player_object.h"

PlayerState::PlayerState(PlayerObject* stateOwner) : owner(stateOwner) {
    if (owner) owner->data.transitionLatch = 0;
}

PlayerLocalState::PlayerLocalState(PlayerObject* stateOwner) : PlayerState(stateOwner) {
    if (!owner) return;
    for (uint32_t& word : owner->data.poleVector) word = 0;
}

PlayerObject* PLAYER_FactoryOwner() {
    return g_playerStateMachine ? g_playerStateMachine->owner : nullptr;
}

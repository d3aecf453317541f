/*
 * Builds player states in place in blocks the caller supplies, and gives local numbers 0 to 63
 * their factories and sizes. A factory takes its owner from the attached machine, and the
 * PlayerState constructor then resets shared fields in that owner's data, so building a state
 * changes the record before Enter runs. Number 33 gets the ground move class, which keeps the
 * blend on set 1; the other numbers share one class.
 */
#include "player/states/player_state.h"

#include <new>

#include "player/blend/interpo_blend.h"
#include "player/player_machine.h"
#include "player/player_object.h"

PlayerGlobalStateRegistry g_playerGlobalRegistry;

PlayerState::PlayerState(PlayerObject* stateOwner) : owner(stateOwner) {
    // With no machine attached the factories pass a null owner, and the state is still built.
    if (!owner) return;
    PlayerData& data = owner->data;
    data.transitionLatch = 0;
    for (uint32_t& word : data.poleVector) word = 0;
}

PlayerObject* PLAYER_FactoryOwner() {
    return g_playerStateMachine ? g_playerStateMachine->owner : nullptr;
}

namespace {

MachineState* MakeStandIn(void* block, uintptr_t) {
    return block ? new (block) PlayerLocalStateStandIn(PLAYER_FactoryOwner()) : nullptr;
}

MachineState* MakeGroundMove(void* block, uintptr_t) {
    return block ? new (block) PlayerStateGroundMoveStandIn(PLAYER_FactoryOwner()) : nullptr;
}

}  // namespace

const StateFactory g_playerLocalFactories[kPlayerLocalStates] = {
#define STANDIN8 MakeStandIn, MakeStandIn, MakeStandIn, MakeStandIn, MakeStandIn, MakeStandIn, MakeStandIn, MakeStandIn
    STANDIN8, STANDIN8, STANDIN8, STANDIN8,
    MakeStandIn, MakeGroundMove, MakeStandIn, MakeStandIn, MakeStandIn, MakeStandIn, MakeStandIn, MakeStandIn,
    STANDIN8, STANDIN8, STANDIN8,
#undef STANDIN8
};

// Eight groups of eight make 64 equal entries, true of number 33 too because of the size assertion
// below.
const uint32_t g_playerLocalSizes[kPlayerLocalStates] = {
#define SIZE8                                                                                                   \
    sizeof(PlayerLocalStateStandIn), sizeof(PlayerLocalStateStandIn), sizeof(PlayerLocalStateStandIn),           \
        sizeof(PlayerLocalStateStandIn), sizeof(PlayerLocalStateStandIn), sizeof(PlayerLocalStateStandIn),       \
        sizeof(PlayerLocalStateStandIn), sizeof(PlayerLocalStateStandIn)
    SIZE8, SIZE8, SIZE8, SIZE8, SIZE8, SIZE8, SIZE8, SIZE8,
#undef SIZE8
};
static_assert(sizeof(PlayerStateGroundMoveStandIn) == sizeof(PlayerLocalStateStandIn));

void PlayerStateGroundMoveStandIn::Enter(StateContext*, const StateMessage&) {
    if (owner && owner->data.blend) owner->data.blend->StartSet(1, true);
}

void PlayerStateGroundMoveStandIn::Process(StateContext* context, uintptr_t word) {
    PlayerLocalStateStandIn::Process(context, word);
    InterpoBlend* blend = owner ? owner->data.blend : nullptr;
    // Set 0 found after the base's frame work is replaced by set 1.
    if (blend && blend->currentSet == 0) blend->StartSet(1, true);
}


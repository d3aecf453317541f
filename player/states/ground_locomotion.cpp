#include "player/states/ground_locomotion.h"

#include "player/blend/interpo_blend.h"
#include "player/player.h"
#include "player/player_object.h"

void PlayerStateGroundMove::Enter(StateContext*, const StateMessage&) {
    // On the ground her animations move her: the integrated motion waits
    // for a jump or a fall.
    gPlayerMotionMode = 3;
    if (owner && owner->data.blend) owner->data.blend->StartSet(1, true);
}

void PlayerStateGroundMove::Process(StateContext* context, uintptr_t word) {
    PlayerLocalState::Process(context, word);
    InterpoBlend* blend = owner ? owner->data.blend : nullptr;
    if (blend && blend->currentSet == 0) blend->StartSet(1, true);
}

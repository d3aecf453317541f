/*
 * Hands each message back unconsumed and leaves its per-frame processing empty.
 */
#include "player/states/trivial_states.h"
#include "world/messages/message_catalogue.h"

StateMessage* PlayerStateNull::HandleMessage(StateContext*, StateMessage* message) {
    return message;
}

void PlayerStateNull::Process(StateContext*, uintptr_t) {}

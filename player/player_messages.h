#pragma once
#include <cstdint>

#include "player/player.h"
#include "world/messages/message_catalogue.h"

// The heroine's own posts to herself through the message catalogue: the
// data must be of the code's kind.
//     PLAYER_Post<kMsgKnockBack>(record);
//     PLAYER_Post<kMsgLatch>(1);
template <auto entry, class... Data>
void PLAYER_Post(Data... data) {
    const StateMessage message = MSG_Make<entry>(data...);
    PLAYER_Post(message.code, message.data);
}
// The untyped post does not take an entry: its data would go unchecked.
template <class D>
void PLAYER_Post(MessageCode<D>, uintptr_t) = delete;

// Set by message 0x100007: the save manager restores at the next chance.
extern uint8_t g_playerSaveRestoreFlag;

#include "player/message_filter.h"

PlayerMessage* PLAYER_FilterMessage(PlayerObject*, PlayerMessage* message) {
    return message;
}

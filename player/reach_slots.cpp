#include "player/reach_slots.h"

Instance* PLAYER_GetReachSlotInstance(int32_t) {
    return nullptr;
}

#include "player/interaction_contacts.h"

#include "player/player_object.h"

void PLAYER_ScanContacts(Instance*, PlayerData*, int32_t) {}

void PLAYER_UpdateInteractionFlags() {}

void PLAYER_RefreshInteractionInstance() {}

void PLAYER_ClearInteractionFlags() {}

uint32_t PLAYER_FindContactsWithInstance(const Instance*) {
    return 0;
}

void PLAYER_SetFlags(uint32_t bits) {
    if (gPlayer) gPlayer->eventFlags |= bits;
}
